// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/signal_store_bridge.h"

#include "crypto/signal_error.h"
#include "crypto/signal_identity_store.h"
#include "crypto/signal_prekey_store.h"
#include "crypto/signal_session_store.h"
#include "crypto/signal_signed_prekey_store.h"

namespace {

// Below the library's own codes, so that a store failure is never mistaken for one of them.
constexpr int kStoreFailure = SG_ERR_MINIMUM - 1;

// Runs a callback body; an exception is kept for SignalStoreBridge::run and becomes a status.
template <typename F>
int guarded(void *userData, F &&body) noexcept
{
    // The constructor registers its own this pointer as user data for all four stores, which is
    // what makes this cast valid.
    auto &bridge = *static_cast<SignalStoreBridge *>(userData);
    try {
        // The body's return value goes to the library as it is, so each callback must return what
        // the library expects of it: a status, a yes/no answer or a count.
        return body(bridge);
    } catch (const SignalProtocolError &e) {
        bridge.keepFailure(std::current_exception());
        // A protocol error keeps its own code, so a missing pre-key reaches the library as
        // SG_ERR_INVALID_KEY_ID. A status of 0 or more would read as success and is replaced.
        return e.status() < 0 ? e.status() : kStoreFailure;
    } catch (...) {
        // Takes in everything else, such as a StateError for a missing identity or a bad_alloc. No
        // exception may unwind through the library's C frames.
        bridge.keepFailure(std::current_exception());
        return kStoreFailure;
    }
}

// Makes a deep copy, since the library keeps ownership of the memory it passes to a callback.
QByteArray bytes(const uint8_t *data, size_t len)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(len));
}

// A buffer the library takes over and frees.
signal_buffer *handOver(const QByteArray &data)
{
    // The library buffer gets its own copy of the bytes, so the QByteArray may go away afterwards.
    signal_buffer *b = signal_buffer_create(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    if (!b)
        throw std::bad_alloc();
    return b;
}

// The stores are only referenced by the bridge, so the library has nothing to release when it
// destroys the store context.
void noDestroy(void *) { }

// Identity store.

int getIdentityKeyPair(signal_buffer **publicData, signal_buffer **privateData, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        // Throws when no identity has been stored; guarded keeps that exception and the library
        // sees a failure status.
        const QByteArray stored = b.identities().getIdentityKeyPair();
        SignalRef<ratchet_identity_key_pair> pair;
        // The stored pair is one serialised blob, but the library wants the two halves in separate
        // buffers, so it is parsed and each half serialised again.
        signalCheck(ratchet_identity_key_pair_deserialize(
            pair.out(), reinterpret_cast<const uint8_t *>(stored.constData()), size_t(stored.size()), b.context()));
        // Both halves are held by owning handles until both calls have succeeded. If the second
        // one fails, the first buffer is freed and the output pointers are still untouched; after
        // release() the library owns them.
        SignalBuffer pub;
        SignalBuffer priv;
        signalCheck(ec_public_key_serialize(pub.out(), ratchet_identity_key_pair_get_public(pair.get())));
        signalCheck(ec_private_key_serialize(priv.out(), ratchet_identity_key_pair_get_private(pair.get())));
        *publicData = pub.release();
        *privateData = priv.release();
        return SG_SUCCESS;
    });
}

int getLocalRegistrationId(void *userData, uint32_t *registrationId)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        *registrationId = b.identities().getLocalRegistrationId();
        return SG_SUCCESS;
    });
}

int saveIdentity(const signal_protocol_address *address, uint8_t *keyData, size_t keyLen, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        // A null key becomes an empty one, which the store ignores. The store's answer, whether a
        // key was replaced, is dropped because the library reads this return value as a status.
        b.identities().saveIdentity(SignalAddress::from(*address), keyData ? bytes(keyData, keyLen) : QByteArray());
        return SG_SUCCESS;
    });
}

int isTrustedIdentity(const signal_protocol_address *address, uint8_t *keyData, size_t keyLen, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        // A null key becomes an empty one here too, and the store never trusts that, so the answer
        // is 0.
        return b.identities().isTrustedIdentity(SignalAddress::from(*address),
                                                keyData ? bytes(keyData, keyLen) : QByteArray())
            ? 1
            : 0;
    });
}

// Pre-key store.

int loadPreKey(signal_buffer **record, uint32_t id, void *userData)
{
    // For an unknown id the store throws before the assignment, so the record pointer is not
    // written.
    return guarded(userData, [&](SignalStoreBridge &b) {
        *record = handOver(b.preKeys().loadPreKey(id));
        return SG_SUCCESS;
    });
}

int storePreKey(uint32_t id, uint8_t *record, size_t len, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        b.preKeys().storePreKey(id, bytes(record, len));
        return SG_SUCCESS;
    });
}

int containsPreKey(uint32_t id, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) { return b.preKeys().containsPreKey(id) ? 1 : 0; });
}

int removePreKey(uint32_t id, void *userData)
{
    // Removing an id that is not stored still reports success, because the DELETE simply matches
    // no row.
    return guarded(userData, [&](SignalStoreBridge &b) {
        b.preKeys().removePreKey(id);
        return SG_SUCCESS;
    });
}

// Signed pre-key store.

int loadSignedPreKey(signal_buffer **record, uint32_t id, void *userData)
{
    // Works like loadPreKey: an unknown id ends as SG_ERR_INVALID_KEY_ID with the record pointer
    // unwritten.
    return guarded(userData, [&](SignalStoreBridge &b) {
        *record = handOver(b.signedPreKeys().loadSignedPreKey(id));
        return SG_SUCCESS;
    });
}

int storeSignedPreKey(uint32_t id, uint8_t *record, size_t len, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        b.signedPreKeys().storeSignedPreKey(id, bytes(record, len));
        return SG_SUCCESS;
    });
}

int containsSignedPreKey(uint32_t id, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) { return b.signedPreKeys().containsSignedPreKey(id) ? 1 : 0; });
}

int removeSignedPreKey(uint32_t id, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        b.signedPreKeys().removeSignedPreKey(id);
        return SG_SUCCESS;
    });
}

// Session store.

int loadSession(signal_buffer **record, signal_buffer **, const signal_protocol_address *address, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        const auto stored = b.sessions().loadSession(SignalAddress::from(*address));
        // 0 means no session and is not an error, whereas 1 means a record was handed over. The
        // unnamed second buffer is for an optional user record, which is not kept.
        if (!stored)
            return 0;
        *record = handOver(*stored);
        return 1;
    });
}

int sessionDevices(signal_int_list **sessions, const char *name, size_t nameLen, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        // The name comes with an explicit length, so the conversion does not depend on a
        // terminating zero.
        const auto devices = b.sessions().sessionDevices(QString::fromUtf8(name, qsizetype(nameLen)));
        // The list has no owning handle, so until it is assigned to the output each early exit has
        // to free it by hand.
        signal_int_list *list = signal_int_list_alloc();
        if (!list)
            throw std::bad_alloc();
        for (int32_t device : devices) {
            if (signal_int_list_push_back(list, device) < 0) {
                signal_int_list_free(list);
                throw std::bad_alloc();
            }
        }
        *sessions = list;
        // The library expects the number of devices. A user without sessions gets 0 together with
        // an empty list.
        return int(devices.size());
    });
}

int storeSession(const signal_protocol_address *address, uint8_t *record, size_t len, uint8_t *, size_t,
                 void *userData)
{
    // The two unnamed parameters carry the optional user record, which is ignored here just as
    // loadSession never returns one.
    return guarded(userData, [&](SignalStoreBridge &b) {
        b.sessions().storeSession(SignalAddress::from(*address), bytes(record, len));
        return SG_SUCCESS;
    });
}

int containsSession(const signal_protocol_address *address, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        return b.sessions().containsSession(SignalAddress::from(*address)) ? 1 : 0;
    });
}

int deleteSession(const signal_protocol_address *address, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        const SignalAddress a = SignalAddress::from(*address);
        // Has to be asked before the delete, since the store's deleteSession does not tell whether
        // a row existed. The library expects 1 for a deleted session and 0 for none.
        const bool had = b.sessions().containsSession(a);
        b.sessions().deleteSession(a);
        return had ? 1 : 0;
    });
}

int deleteAllSessions(const char *name, size_t nameLen, void *userData)
{
    return guarded(userData, [&](SignalStoreBridge &b) {
        // The number of deleted sessions is itself the result the library wants, so it is not
        // mapped to a status.
        return b.sessions().deleteAllSessions(QString::fromUtf8(name, qsizetype(nameLen)));
    });
}

} // namespace

// Creates the library's store context and connects its four stores to the callbacks above. The
// context keeps this pointer, so the bridge must stay at the same address for as long as the
// context is in use. The SQL stores are held by reference and must outlive it too.
SignalStoreBridge::SignalStoreBridge(signal_context *context, SqlIdentityKeyStore &identities,
                                     SqlPreKeyStore &preKeys, SqlSignedPreKeyStore &signedPreKeys,
                                     SqlSessionStore &sessions)
    : _context(context), _identities(identities), _preKeys(preKeys), _signedPreKeys(signedPreKeys),
      _sessions(sessions)
{
    // The create function needs a plain pointer to write to. Ownership moves to _store at once, so
    // a later signalCheck that throws still frees the context.
    signal_protocol_store_context *raw = nullptr;
    signalCheck(signal_protocol_store_context_create(&raw, context));
    _store.reset(raw);

    // These tables are filled by position, so the callbacks must stay in the order of the
    // library's struct fields. They can be locals because the setters copy them.
    const signal_protocol_session_store sessionStore = {
        loadSession, sessionDevices, storeSession, containsSession, deleteSession, deleteAllSessions,
        noDestroy, this,
    };
    const signal_protocol_pre_key_store preKeyStore = {
        loadPreKey, storePreKey, containsPreKey, removePreKey, noDestroy, this,
    };
    const signal_protocol_signed_pre_key_store signedPreKeyStore = {
        loadSignedPreKey, storeSignedPreKey, containsSignedPreKey, removeSignedPreKey, noDestroy, this,
    };
    const signal_protocol_identity_key_store identityStore = {
        getIdentityKeyPair, getLocalRegistrationId, saveIdentity, isTrustedIdentity, noDestroy, this,
    };
    signalCheck(signal_protocol_store_context_set_session_store(raw, &sessionStore));
    signalCheck(signal_protocol_store_context_set_pre_key_store(raw, &preKeyStore));
    signalCheck(signal_protocol_store_context_set_signed_pre_key_store(raw, &signedPreKeyStore));
    signalCheck(signal_protocol_store_context_set_identity_key_store(raw, &identityStore));
}

// Reports a failed library call with its real cause. If a callback kept an exception, that one is
// rethrown with its original type: a StateError from the identity store comes out as a StateError,
// not as the status the library passed on.
void SignalStoreBridge::fail(int status)
{
    // Taking the exception out also clears it, so that a later, unrelated failure cannot rethrow
    // an old one.
    if (auto failure = std::exchange(_failure, nullptr))
        std::rethrow_exception(failure);
    // With no kept exception the failure arose in the library itself, and its status is all there
    // is to report.
    throw SignalProtocolError(status);
}
