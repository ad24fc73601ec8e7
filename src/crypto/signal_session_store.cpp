// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_session_store.h"

#include "data/database.h"

// Keeps serialised session records in a table keyed by user name and device. Storing replaces the
// earlier record for that address, so a device has at most one session. A missing session is an
// ordinary answer here, given as nullopt and not as an exception. Lookups by user id match the
// same name column, across all devices.
std::optional<QByteArray> SqlSessionStore::loadSession(const SignalAddress &address) const
{
    auto st = _db.cached("SELECT record FROM signal_sessions WHERE name = ? AND device = ?");
    st.bind(address.name, address.device);
    if (!st.next())
        return std::nullopt;
    return st.blob(0);
}

void SqlSessionStore::storeSession(const SignalAddress &address, const QByteArray &record)
{
    _db.cached("INSERT OR REPLACE INTO signal_sessions(name, device, record) VALUES(?, ?, ?)")
        .bind(address.name, address.device, record)
        .run();
}

bool SqlSessionStore::containsSession(const SignalAddress &address) const
{
    return _db.cached("SELECT 1 FROM signal_sessions WHERE name = ? AND device = ?")
        .bind(address.name, address.device)
        .next();
}

void SqlSessionStore::deleteSession(const SignalAddress &address)
{
    _db.cached("DELETE FROM signal_sessions WHERE name = ? AND device = ?").bind(address.name, address.device).run();
}

std::vector<int32_t> SqlSessionStore::sessionDevices(const QString &userId) const
{
    auto st = _db.cached("SELECT device FROM signal_sessions WHERE name = ? ORDER BY device");
    st.bind(userId);
    std::vector<int32_t> out;
    while (st.next())
        out.push_back(int32_t(st.int64(0)));
    return out;
}

int SqlSessionStore::deleteAllSessions(const QString &userId)
{
    // The count has to be read right after the DELETE, as another write on the connection would
    // replace it. Three stored devices give 3, an unknown user 0.
    _db.cached("DELETE FROM signal_sessions WHERE name = ?").bind(userId).run();
    return int(_db.changes());
}
