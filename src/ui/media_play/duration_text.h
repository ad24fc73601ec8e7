// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// The time of every player, recorder and call: "0:07", "12:34" below an hour, "1:02:03" from
// one on. Whole seconds; below zero counts as zero.
QString formatDuration(int64_t milliseconds);
