// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

class AppDatabase;

// This device's signed pre-keys, as the protocol's serialised records.
class SqlSignedPreKeyStore
{
public:
    explicit SqlSignedPreKeyStore(AppDatabase &db) : _db(db) { }

    // SignalProtocolError (invalid key id) "No such signed prekey: <id>" when it is not stored.
    QByteArray loadSignedPreKey(uint32_t id) const;
    // Ordered by id.
    std::vector<QByteArray> loadSignedPreKeys() const;
    void storeSignedPreKey(uint32_t id, const QByteArray &record);
    bool containsSignedPreKey(uint32_t id) const;
    void removeSignedPreKey(uint32_t id);

private:
    AppDatabase &_db;
};
