// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_dbus_session.h"

using namespace Qt::StringLiterals;

PrivateDbusSession::PrivateDbusSession()
{
    _daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    if (!_daemon.waitForStarted(10'000))
        return;
    // The address is the first line the daemon prints, once it listens.
    while (!_daemon.canReadLine()) {
        if (!_daemon.waitForReadyRead(10'000))
            return;
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateDbusSession::~PrivateDbusSession()
{
    for (const QString &name : _connections)
        QDBusConnection::disconnectFromBus(name);
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(5'000))
            _daemon.kill();
        _daemon.waitForFinished(5'000);
    }
}

QDBusConnection PrivateDbusSession::connect(const QString &name)
{
    // Names are per process: a second session in the same test run gets fresh ones.
    const QString unique = name + u'-' + QString::number(reinterpret_cast<quintptr>(this), 16);
    _connections << unique;
    return QDBusConnection::connectToBus(_address, unique);
}
