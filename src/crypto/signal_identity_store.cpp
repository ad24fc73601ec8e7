// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_identity_store.h"

#include "core/errors.h"
#include "core/time.h"
#include "data/database.h"

namespace {

// Shared by the two getters for the local identity; being noreturn, it lets them read the row
// straight after the check without an else branch.
[[noreturn]] void noLocalIdentity()
{
    throw StateError(QStringLiteral("local identity not initialized"));
}

} // namespace

SqlIdentityKeyStore::SqlIdentityKeyStore(AppDatabase &db) : SqlIdentityKeyStore(db, Clock::system()) { }

// Database and clock are held by reference and must outlive the store. The clock is read only when
// saveIdentity replaces a key.
SqlIdentityKeyStore::SqlIdentityKeyStore(AppDatabase &db, const Clock &clock) : _db(db), _clock(clock) { }

QByteArray SqlIdentityKeyStore::getIdentityKeyPair() const
{
    // The local identity is a single row with the fixed id 1, which storeLocalIdentity writes.
    auto st = _db.cached("SELECT key_pair FROM signal_identity WHERE id = 1");
    if (!st.next())
        noLocalIdentity();
    return st.blob(0);
}

uint32_t SqlIdentityKeyStore::getLocalRegistrationId() const
{
    auto st = _db.cached("SELECT registration_id FROM signal_identity WHERE id = 1");
    if (!st.next())
        noLocalIdentity();
    return uint32_t(st.int64(0));
}

std::optional<QByteArray> SqlIdentityKeyStore::storedKey(const SignalAddress &address) const
{
    auto st = _db.cached("SELECT identity_key FROM signal_identities WHERE name = ? AND device = ?");
    st.bind(address.name, address.device);
    if (!st.next())
        return std::nullopt;
    return st.blob(0);
}

// Compares the offered key with the stored one first, and writes only when the key is new or
// different. The return value comes from that earlier read, so it tells a replaced key from a
// first one.
bool SqlIdentityKeyStore::saveIdentity(const SignalAddress &address, const QByteArray &identityKey)
{
    // An empty key is ignored, which leaves a stored key and its marks as they were.
    if (identityKey.isEmpty())
        return false;
    // The same key must not reach the upsert below, which would reset verified to 0 and wipe a
    // pending change mark.
    const auto stored = storedKey(address);
    if (stored && *stored == identityKey)
        return false;
    // Stays empty for a first key, so that changedDevices reports a device only after its key was
    // replaced.
    std::optional<int64_t> changedAt;
    if (stored)
        changedAt = _clock.nowMs();
    // Verification belongs to the old key, so a replacement drops it in the same statement that
    // stores the new bytes.
    auto st = _db.cached("INSERT INTO signal_identities(name, device, identity_key, verified, changed_at) "
                         "VALUES(?, ?, ?, 0, ?) ON CONFLICT(name, device) DO UPDATE SET "
                         "identity_key = excluded.identity_key, verified = 0, changed_at = excluded.changed_at");
    st.bind(address.name, address.device, identityKey, changedAt).run();
    return stored.has_value();
}

// An unknown device is trusted on first sight, and so is an unchanged key. A different key is
// refused only while the stored one is marked verified: with key A stored and verified = 0, key B
// passes; with verified = 1, it does not. Nothing is written here; recording B is left to
// saveIdentity.
bool SqlIdentityKeyStore::isTrustedIdentity(const SignalAddress &address, const QByteArray &identityKey) const
{
    if (identityKey.isEmpty())
        return false;
    const auto stored = storedKey(address);
    if (!stored || *stored == identityKey)
        return true;
    auto st = _db.cached("SELECT verified FROM signal_identities WHERE name = ? AND device = ?");
    st.bind(address.name, address.device);
    // A missing row or a NULL mark counts as not verified, so the new key is accepted.
    return !(st.next() && !st.isNull(0) && st.int64(0) == 1);
}

void SqlIdentityKeyStore::storeLocalIdentity(const QByteArray &identityKeyPair, uint32_t registrationId)
{
    // A second call overwrites key pair and registration id together, so the two cannot come from
    // different identities.
    auto st = _db.cached("INSERT INTO signal_identity(id, registration_id, key_pair) VALUES(1, ?, ?) "
                         "ON CONFLICT(id) DO UPDATE SET registration_id = excluded.registration_id, "
                         "key_pair = excluded.key_pair");
    st.bind(registrationId, identityKeyPair).run();
}

bool SqlIdentityKeyStore::hasIdentity() const
{
    auto st = _db.cached("SELECT 1 FROM signal_identity WHERE id = 1");
    return st.next();
}

std::vector<DeviceIdentity> SqlIdentityKeyStore::identitiesOf(const QString &userId) const
{
    auto st = _db.cached("SELECT device, identity_key, verified FROM signal_identities WHERE name = ? ORDER BY device");
    st.bind(userId);
    std::vector<DeviceIdentity> out;
    while (st.next())
        out.push_back({int32_t(st.int64(0)), st.blob(1), !st.isNull(2) && st.int64(2) == 1});
    return out;
}

void SqlIdentityKeyStore::setVerified(const QString &userId, int32_t device, bool verified)
{
    // Setting the mark either way also settles a pending key change, so the device leaves
    // changedDevices. A device without a row stays unknown, since this is an UPDATE.
    auto st = _db.cached("UPDATE signal_identities SET verified = ?, changed_at = NULL WHERE name = ? AND device = ?");
    st.bind(verified, userId, device).run();
}

std::vector<int32_t> SqlIdentityKeyStore::changedDevices(const QString &userId) const
{
    auto st = _db.cached("SELECT device FROM signal_identities WHERE name = ? AND changed_at IS NOT NULL");
    st.bind(userId);
    std::vector<int32_t> out;
    while (st.next())
        out.push_back(int32_t(st.int64(0)));
    return out;
}

void SqlIdentityKeyStore::acknowledgeChanges(const QString &userId)
{
    // Clears the change marks of all the user's devices but leaves keys and verified marks alone.
    auto st = _db.cached("UPDATE signal_identities SET changed_at = NULL WHERE name = ?");
    st.bind(userId).run();
}
