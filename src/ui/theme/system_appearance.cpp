// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/system_appearance.h"

// Holds one brightness and signals its changes; a desktop source starts the platform's watcher,
// which reports through setBrightness.
SystemAppearance::SystemAppearance(Source source, QObject *parent) : QObject(parent)
{
    if (source == Source::desktop)
        watchDesktop();
}

SystemAppearance &SystemAppearance::instance()
{
    static SystemAppearance *shared = new SystemAppearance; // lives as long as the process
    return *shared;
}

void SystemAppearance::setBrightness(Brightness brightness)
{
    if (brightness == _brightness)
        return;
    // Stored before the signal, so slots reading brightness() get the new value.
    _brightness = brightness;
    Q_EMIT changed();
}
