// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/theme/brightness.h"

#include <QObject>

// Whether the desktop prefers dark windows, for the theme mode "system". Qt 6.4 cannot tell, so
// each platform asks its own source (system_appearance_<platform>.cpp); light when the desktop
// states no preference or cannot be asked.
class SystemAppearance : public QObject
{
    Q_OBJECT

public:
    enum class Source { desktop, none };

    // With Source::none nothing is asked and the brightness stays as set (tests).
    explicit SystemAppearance(Source source = Source::desktop, QObject *parent = nullptr);

    // The process-wide one that follows the desktop.
    static SystemAppearance &instance();

    Brightness brightness() const { return _brightness; }
    // Announces a change only when the brightness moves.
    void setBrightness(Brightness brightness);

Q_SIGNALS:
    void changed();

private:
    // Asks the platform once and keeps listening; the answer may come later.
    void watchDesktop();

    Brightness _brightness = Brightness::light;
};
