// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

class AppDatabase;

// This device's one-time pre-keys, as the protocol's serialised records.
class SqlPreKeyStore
{
public:
    explicit SqlPreKeyStore(AppDatabase &db) : _db(db) { }

    // SignalProtocolError (invalid key id) "No such prekey: <id>" when it is not stored.
    QByteArray loadPreKey(uint32_t id) const;
    void storePreKey(uint32_t id, const QByteArray &record);
    void removePreKey(uint32_t id);
    bool containsPreKey(uint32_t id) const;
    // 0 for an empty store.
    uint32_t maxId() const;
    // Every record, ordered by id.
    std::vector<QByteArray> loadPreKeys() const;

private:
    AppDatabase &_db;
};
