// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QStringView>

// Cuts a run of emoji into single emoji over code points: a base, then any variation selector
// 16, keycap or skin tone, and a joiner pulls in the code point after it.
QStringList splitEmoji(QStringView text);
