// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_prekey_store.h"

#include "crypto/signal_error.h"
#include "data/database.h"

#include <signal_protocol.h>

// Keeps one-time pre-key records in a table keyed by id, treating each record as opaque bytes.
// Storing under an existing id replaces the record, and removing an unknown id does nothing.
// Loading an unknown id throws instead of returning an empty record, so callers who are unsure ask
// containsPreKey first.
QByteArray SqlPreKeyStore::loadPreKey(uint32_t id) const
{
    auto st = _db.cached("SELECT record FROM signal_prekeys WHERE id = ?");
    st.bind(id);
    if (!st.next())
        throw SignalProtocolError(SG_ERR_INVALID_KEY_ID, QStringLiteral("No such prekey: %1").arg(id));
    return st.blob(0);
}

void SqlPreKeyStore::storePreKey(uint32_t id, const QByteArray &record)
{
    _db.cached("INSERT OR REPLACE INTO signal_prekeys(id, record) VALUES(?, ?)").bind(id, record).run();
}

void SqlPreKeyStore::removePreKey(uint32_t id)
{
    _db.cached("DELETE FROM signal_prekeys WHERE id = ?").bind(id).run();
}

bool SqlPreKeyStore::containsPreKey(uint32_t id) const
{
    return _db.cached("SELECT 1 FROM signal_prekeys WHERE id = ?").bind(id).next();
}

uint32_t SqlPreKeyStore::maxId() const
{
    // max() over an empty table still gives one row, holding NULL, which COALESCE turns into 0;
    // ids 3 and 7 give 7. That guaranteed row is why the result of next() is not checked.
    auto st = _db.cached("SELECT COALESCE(max(id), 0) AS m FROM signal_prekeys");
    st.next();
    return uint32_t(st.int64("m"));
}

std::vector<QByteArray> SqlPreKeyStore::loadPreKeys() const
{
    auto st = _db.cached("SELECT record FROM signal_prekeys ORDER BY id");
    std::vector<QByteArray> out;
    while (st.next())
        out.push_back(st.blob(0));
    return out;
}
