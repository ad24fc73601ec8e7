// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/signal_address.h"

#include <QByteArray>

#include <optional>
#include <vector>

class AppDatabase;

// One session per peer device, as the protocol's serialised records.
class SqlSessionStore
{
public:
    explicit SqlSessionStore(AppDatabase &db) : _db(db) { }

    // nullopt for an unknown device (the protocol then starts from an empty record); writes nothing.
    std::optional<QByteArray> loadSession(const SignalAddress &address) const;
    void storeSession(const SignalAddress &address, const QByteArray &record);
    bool containsSession(const SignalAddress &address) const;
    void deleteSession(const SignalAddress &address);
    // The devices of a user that have a session.
    std::vector<int32_t> sessionDevices(const QString &userId) const;
    // The number of sessions deleted.
    int deleteAllSessions(const QString &userId);

private:
    AppDatabase &_db;
};
