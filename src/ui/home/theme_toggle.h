// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/settings.h"

// The drawer's night switch and the phone bar's theme button.
namespace theme_toggle {

// Dark also when the theme follows a dark desktop.
bool isDark(const Settings &settings);
// Dark to light, anything else to dark; never back to the system's.
ThemeMode toggled(const Settings &settings);

} // namespace theme_toggle
