// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_signed_prekey_store.h"

#include "crypto/signal_error.h"
#include "data/database.h"

#include <signal_protocol.h>

// Keeps signed pre-key records in a table keyed by id, treating each record as opaque bytes.
// Storing under an existing id replaces the record, and removing an unknown id does nothing.
// Loading one unknown id throws a protocol error that carries the invalid key id status, whereas
// loading them all from an empty table gives an empty list.
QByteArray SqlSignedPreKeyStore::loadSignedPreKey(uint32_t id) const
{
    auto st = _db.cached("SELECT record FROM signal_signed_prekeys WHERE id = ?");
    st.bind(id);
    if (!st.next())
        throw SignalProtocolError(SG_ERR_INVALID_KEY_ID, QStringLiteral("No such signed prekey: %1").arg(id));
    return st.blob(0);
}

std::vector<QByteArray> SqlSignedPreKeyStore::loadSignedPreKeys() const
{
    auto st = _db.cached("SELECT record FROM signal_signed_prekeys ORDER BY id");
    std::vector<QByteArray> out;
    while (st.next())
        out.push_back(st.blob(0));
    return out;
}

void SqlSignedPreKeyStore::storeSignedPreKey(uint32_t id, const QByteArray &record)
{
    _db.cached("INSERT OR REPLACE INTO signal_signed_prekeys(id, record) VALUES(?, ?)").bind(id, record).run();
}

bool SqlSignedPreKeyStore::containsSignedPreKey(uint32_t id) const
{
    return _db.cached("SELECT 1 FROM signal_signed_prekeys WHERE id = ?").bind(id).next();
}

void SqlSignedPreKeyStore::removeSignedPreKey(uint32_t id)
{
    _db.cached("DELETE FROM signal_signed_prekeys WHERE id = ?").bind(id).run();
}
