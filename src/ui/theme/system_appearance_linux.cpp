// SPDX-License-Identifier: GPL-3.0-or-later
// The freedesktop settings portal: org.freedesktop.appearance color-scheme is 1 for "prefer dark",
// 2 for "prefer light" and 0 for no preference.
#include "ui/theme/system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read wraps the value in one variant more than the signal does; unwrap however many there are.
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

Brightness brightnessOf(const QVariant &colorScheme)
{
    bool ok = false;
    const uint preference = unwrapped(colorScheme).toUInt(&ok);
    return ok && preference == 1 ? Brightness::dark : Brightness::light;
}

// Receives the portal's SettingChanged signal, which QtDBus delivers to a slot only.
class PortalListener : public QObject
{
    Q_OBJECT

public:
    explicit PortalListener(SystemAppearance &target) : QObject(&target), _target(target) { }

public Q_SLOTS:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
    {
        if (ns == appearanceNamespace && key == colorSchemeKey)
            _target.setBrightness(brightnessOf(value.variant()));
    }

private:
    SystemAppearance &_target;
};

} // namespace

void SystemAppearance::watchDesktop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *listener = new PortalListener(*this);
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), listener,
                SLOT(settingChanged(QString, QString, QDBusVariant)));

    // Asked without blocking: a desktop without the portal answers with an error, which leaves light.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QVariant> reply = *call;
        if (!reply.isError())
            setBrightness(brightnessOf(reply.value()));
        call->deleteLater();
    });
}

#include "system_appearance_linux.moc"
