// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A small org.freedesktop.Notifications server: it records what it is asked, assigns its own
// ids (starting far from any id the client could pick) and emits taps when told to.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    // Registers the service on the connection; false when the name is taken.
    bool start(QDBusConnection bus);

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<Notification> shown;
    QList<uint> closed;

    // The server's id of the last notification shown; 0 for none.
    uint lastId() const { return shown.isEmpty() ? 0 : shown.last().id; }
    // A click on the notification's body.
    void tap(uint id);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint _nextId = 7001;
};
