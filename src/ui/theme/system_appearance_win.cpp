// SPDX-License-Identifier: GPL-3.0-or-later
// Windows keeps the apps' light or dark choice in the user's registry as AppsUseLightTheme
// (0 = dark). It is read again whenever Windows tells the application its theme changed.
#include "ui/theme/system_appearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

namespace {

Brightness readRegistry()
{
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    bool ok = false;
    const int light = personalize.value(QStringLiteral("AppsUseLightTheme")).toInt(&ok);
    return ok && light == 0 ? Brightness::dark : Brightness::light;
}

class ThemeChangeFilter : public QObject
{
public:
    explicit ThemeChangeFilter(SystemAppearance &target) : QObject(&target), _target(target) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
            _target.setBrightness(readRegistry());
        return QObject::eventFilter(watched, event);
    }

private:
    SystemAppearance &_target;
};

} // namespace

void SystemAppearance::watchDesktop()
{
    setBrightness(readRegistry());
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(new ThemeChangeFilter(*this));
}
