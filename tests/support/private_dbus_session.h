// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus session bus of the test's own (dbus-daemon --session), so nothing on the machine's
// session answers in its place. Each connect() opens one more named connection to it, so a
// server and its client in one process talk through the bus as two programs would.
class PrivateDbusSession
{
public:
    PrivateDbusSession();
    ~PrivateDbusSession();
    PrivateDbusSession(const PrivateDbusSession &) = delete;
    PrivateDbusSession &operator=(const PrivateDbusSession &) = delete;

    // Empty when the daemon could not start.
    const QString &address() const { return _address; }
    QDBusConnection connect(const QString &name);

private:
    QProcess _daemon;
    QString _address;
    QStringList _connections;
};
