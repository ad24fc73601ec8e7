// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_notification_server.h"

using namespace Qt::StringLiterals;

// Answers a desktop client's notification calls from memory: the slots record each request in
// lists the test reads, and signals carry the replies back over the bus. The object is exported
// before the name is claimed, so a client that sees the name appear finds the object already
// there.
bool FakeNotificationServer::start(QDBusConnection bus)
{
    return bus.registerObject(u"/org/freedesktop/Notifications"_s, this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(u"org.freedesktop.Notifications"_s);
}

void FakeNotificationServer::tap(uint id)
{
    Q_EMIT ActionInvoked(id, u"default"_s);
    // Servers close a notification once it was used.
    Q_EMIT NotificationClosed(id, 2);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout)
{
    Q_UNUSED(appIcon);
    Q_UNUSED(expireTimeout);
    // A replacement keeps the id it names, so the counter moves only for new ones: 7001, an update
    // of 7001 again 7001, then 7002. Both calls stay in the shown list.
    const uint id = replacesId != 0 ? replacesId : _nextId++;
    shown << Notification{appName, replacesId, summary, body, actions, hints, id};
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    closed << id;
    // Reason 3 tells the client that its own call closed the notification, where tap() sends 2.
    Q_EMIT NotificationClosed(id, 3);
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = u"Varnel tests"_s;
    version = u"1"_s;
    specVersion = u"1.2"_s;
    return u"fake"_s;
}
