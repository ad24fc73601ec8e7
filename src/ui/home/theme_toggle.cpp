// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme_toggle.h"

#include "ui/theme/system_appearance.h"

namespace theme_toggle {

// Works out whether the theme in effect is dark and picks its opposite; the system theme on a dark
// desktop toggles to light.
bool isDark(const Settings &settings)
{
    return settings.theme == ThemeMode::dark
           || (settings.theme == ThemeMode::system && SystemAppearance::instance().brightness() == Brightness::dark);
}

ThemeMode toggled(const Settings &settings)
{
    return isDark(settings) ? ThemeMode::light : ThemeMode::dark;
}

} // namespace theme_toggle
