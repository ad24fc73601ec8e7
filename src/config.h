// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The running program's version, compared against update manifests.
QString appVersion();
