// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/e2ee.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/time.h"
#include "crypto/safety_number.h"
#include "crypto/signal_crypto_provider.h"
#include "crypto/signal_error.h"
#include "crypto/signal_identity_store.h"
#include "crypto/signal_prekey_store.h"
#include "crypto/signal_session_store.h"
#include "crypto/signal_signed_prekey_store.h"
#include "crypto/signal_store_bridge.h"
#include "data/database.h"

#include <protocol.h>
#include <session_state.h>

#include <limits>
#include <new>

namespace {

// Holds this device's identity and pre-keys, opens sessions with other devices and encrypts and
// decrypts their messages, with the Signal protocol C library working on stores in one database.
// ensureIdentity() comes first, as the upload payload needs its keys. A session starts from a
// peer's bundle or from an incoming pre-key message, and encrypt() refuses to work without one.
// Steps that write several records run through atomically(), so a failure leaves none of them
// behind.
constexpr uint32_t kSignedPreKeyId = 1;
// ensureIdentity() and replenish() each make this many one-time keys.
constexpr unsigned kPreKeyBatch = 100;

const uint8_t *data(const QByteArray &b)
{
    return reinterpret_cast<const uint8_t *>(b.constData());
}

// The library's form of an address; it points into its own copy of the name.
class LibraryAddress
{
public:
    // The size is counted in UTF-8 bytes, not in the characters of the QString.
    explicit LibraryAddress(const SignalAddress &address)
        : _name(address.name.toUtf8()), _address{_name.constData(), size_t(_name.size()), address.device}
    {
    }
    LibraryAddress(const LibraryAddress &) = delete;
    LibraryAddress &operator=(const LibraryAddress &) = delete;
    const signal_protocol_address *get() const { return &_address; }

private:
    // Must stay declared before _address: members are initialised in declaration order, and
    // _address takes its pointer and size from the finished name.
    QByteArray _name;
    signal_protocol_address _address;
};

QByteArray publicKeyBytes(const ec_public_key *key)
{
    SignalBuffer out;
    signalCheck(ec_public_key_serialize(out.out(), key));
    return out.bytes();
}

Json base64(const QByteArray &bytes)
{
    return json::fromQString(text::toBase64(bytes));
}

SignalRef<ratchet_identity_key_pair> identityPair(const QByteArray &stored, signal_context *context)
{
    SignalRef<ratchet_identity_key_pair> pair;
    signalCheck(ratchet_identity_key_pair_deserialize(pair.out(), data(stored), size_t(stored.size()), context));
    return pair;
}

// Only the id and the public half go into the result; the private half stays in the record that
// generatePreKeys() stores.
OneTimePreKey publicPart(const session_pre_key *key)
{
    return {session_pre_key_get_id(key), publicKeyBytes(ec_key_pair_get_public(session_pre_key_get_key_pair(key)))};
}

uint32_t bundleU32(const Json &bundle, const char *key)
{
    const int64_t value = json::reqInt(bundle, key);
    // Checked before the cast, which would silently wrap: 4294967296 would become key id 0.
    if (value < 0 || value > int64_t(std::numeric_limits<uint32_t>::max()))
        throw FormatError(QStringLiteral("%1 out of range").arg(QLatin1String(key)));
    return uint32_t(value);
}

QByteArray bundleBytes(const Json &bundle, const char *key)
{
    const auto bytes = text::fromBase64Strict(json::reqString(bundle, key));
    if (!bytes)
        throw FormatError(QStringLiteral("bad base64 in %1").arg(QLatin1String(key)));
    return *bytes;
}

SignalRef<ec_public_key> bundleKey(const Json &bundle, const char *key, signal_context *context)
{
    const QByteArray bytes = bundleBytes(bundle, key);
    SignalRef<ec_public_key> out;
    signalCheck(curve_decode_point(out.out(), data(bytes), size_t(bytes.size()), context));
    return out;
}

// The stable name of what made a decryption fail.
QString causeName(std::exception_ptr failure)
{
    try {
        // Rethrowing lets the catch clauses sort the failure by type. The first match wins, so a
        // derived type has to stand before its base.
        std::rethrow_exception(failure);
    } catch (const SignalProtocolError &e) {
        return e.code();
    } catch (const SqliteException &) {
        return QStringLiteral("SqliteException");
    } catch (const StorageException &) {
        return QStringLiteral("StorageException");
    } catch (const StateError &) {
        return QStringLiteral("StateError");
    } catch (const FormatError &) {
        // The returned names are not always the C++ ones: FormatError, JsonTypeError and
        // std::bad_alloc are reported under other names. Renaming a class must not change its
        // string.
        return QStringLiteral("FormatException");
    } catch (const JsonTypeError &) {
        return QStringLiteral("TypeError");
    } catch (const ArgumentError &) {
        return QStringLiteral("ArgumentError");
    } catch (const std::bad_alloc &) {
        return QStringLiteral("OutOfMemoryError");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

} // namespace

E2ee::E2ee(AppDatabase &db) : E2ee(db, Clock::system()) { }

// The bridge gets the raw context and references to the four stores, so all of them have to be
// constructed before it. release() gives up the context's first owner, and _context then frees it
// with signal_context_destroy.
E2ee::E2ee(AppDatabase &db, const Clock &clock)
    : _db(db),
      _clock(clock),
      _context(newSignalContext().release(), signal_context_destroy),
      _identities(std::make_unique<SqlIdentityKeyStore>(db, clock)),
      _preKeys(std::make_unique<SqlPreKeyStore>(db)),
      _signedPreKeys(std::make_unique<SqlSignedPreKeyStore>(db)),
      _sessions(std::make_unique<SqlSessionStore>(db)),
      _bridge(std::make_unique<SignalStoreBridge>(_context.get(), *_identities, *_preKeys, *_signedPreKeys,
                                                  *_sessions))
{
}

// Defined here, where the store and bridge types are complete, as deleting them through unique_ptr
// requires.
E2ee::~E2ee() = default;

// All of the work or none of it: a transaction of its own, or a savepoint inside the caller's.
template <typename F>
auto E2ee::atomically(F &&work)
{
    // With no transaction open, tx() supplies one around the work.
    if (!_db.inTransaction())
        return _db.tx(work);
    // SQLite resolves a savepoint name to the innermost one that bears it, so nested calls can
    // share this name.
    _db.exec("SAVEPOINT e2ee");
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            _db.exec("RELEASE e2ee");
        } else {
            // Held until the release has succeeded; if RELEASE throws, the handler below rolls the
            // work back and no result is returned.
            auto result = work();
            _db.exec("RELEASE e2ee");
            return result;
        }
    } catch (...) {
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then takes it
            // off the stack, so the caller's transaction can go on.
            _db.exec("ROLLBACK TO e2ee; RELEASE e2ee");
        } catch (...) {
        }
        // Rethrows the failure of the work itself; an error from the rollback was swallowed above
        // so that it cannot hide the cause.
        throw;
    }
}

bool E2ee::initialized() const
{
    // The identity alone is enough to ask for, because ensureIdentity() commits it together with
    // the signed pre-key and the first batch.
    return _identities->hasIdentity();
}

// Both callers run this inside atomically(), so a store that fails halfway leaves no part of the
// batch behind.
std::vector<OneTimePreKey> E2ee::generatePreKeys(uint32_t start)
{
    signal_protocol_key_helper_pre_key_list_node *head = nullptr;
    // Ids run up from start and wrap from 16777214 back to 1.
    signalCheck(signal_protocol_key_helper_generate_pre_keys(&head, start, kPreKeyBatch, _context.get()));
    // Owns the whole list from here on and frees it also when the loop throws; head and node only
    // borrow from it.
    PreKeyListPtr list(head);
    std::vector<OneTimePreKey> made;
    for (auto *node = head; node; node = signal_protocol_key_helper_key_list_next(node)) {
        const session_pre_key *key = signal_protocol_key_helper_key_list_element(node);
        SignalBuffer record;
        signalCheck(session_pre_key_serialize(record.out(), key));
        _preKeys->storePreKey(session_pre_key_get_id(key), record.bytes());
        made.push_back(publicPart(key));
    }
    return made;
}

Json E2ee::ensureIdentity()
{
    // One transaction: an identity without its signed pre-key could never be uploaded.
    atomically([&] {
        // Leaves the lambda only: a repeated call makes no new keys and still returns the payload
        // of the existing identity.
        if (_identities->hasIdentity())
            return;
        SignalRef<ratchet_identity_key_pair> identity;
        signalCheck(signal_protocol_key_helper_generate_identity_key_pair(identity.out(), _context.get()));
        uint32_t registrationId = 0;
        signalCheck(signal_protocol_key_helper_generate_registration_id(&registrationId, 0, _context.get()));
        SignalBuffer pair;
        signalCheck(ratchet_identity_key_pair_serialize(pair.out(), identity.get()));
        _identities->storeLocalIdentity(pair.bytes(), registrationId);

        SignalRef<session_signed_pre_key> signedPreKey;
        // Signed with the identity made just above, so the two belong together: a signed pre-key
        // kept across a change of identity would fail the peer's signature check.
        signalCheck(signal_protocol_key_helper_generate_signed_pre_key(
            signedPreKey.out(), identity.get(), kSignedPreKeyId, uint64_t(_clock.nowMs()), _context.get()));
        SignalBuffer signedRecord;
        signalCheck(session_signed_pre_key_serialize(signedRecord.out(), signedPreKey.get()));
        _signedPreKeys->storeSignedPreKey(kSignedPreKeyId, signedRecord.bytes());

        // The first batch takes ids 1 to 100.
        generatePreKeys(1);
    });
    return uploadPayload(true);
}

Json E2ee::replenish()
{
    // A highest stored id of 100 gives the new keys 101 to 200. The id is read in the same
    // transaction that writes the batch.
    auto made = atomically([&] { return generatePreKeys(_preKeys->maxId() + 1); });
    // Lists just the new batch, not the older keys that are still in the store.
    return uploadPayload(false, made);
}

// The one-time keys listed are all stored ones when includePrekeys is true, otherwise those in
// only, otherwise none. includePrekeys takes precedence over only.
Json E2ee::uploadPayload(bool includePrekeys, const std::optional<std::vector<OneTimePreKey>> &only)
{
    const auto identity = identityPair(_identities->getIdentityKeyPair(), _context.get());
    const uint32_t registrationId = _identities->getLocalRegistrationId();
    const auto signedRecords = _signedPreKeys->loadSignedPreKeys();
    if (signedRecords.empty())
        throw StateError(QStringLiteral("no signed pre-key"));
    // ensureIdentity() stores a single signed pre-key; if the store returns several, the last one
    // is used.
    SignalRef<session_signed_pre_key> signedPreKey;
    signalCheck(session_signed_pre_key_deserialize(signedPreKey.out(), data(signedRecords.back()),
                                                   size_t(signedRecords.back().size()), _context.get()));

    std::vector<OneTimePreKey> listed;
    if (includePrekeys) {
        for (const QByteArray &record : _preKeys->loadPreKeys()) {
            SignalRef<session_pre_key> key;
            signalCheck(session_pre_key_deserialize(key.out(), data(record), size_t(record.size()), _context.get()));
            listed.push_back(publicPart(key.get()));
        }
    } else if (only) {
        listed = *only;
    }

    Json payload = Json::object();
    payload["registration_id"] = registrationId;
    payload["identity_key"] = base64(publicKeyBytes(ratchet_identity_key_pair_get_public(identity.get())));
    // Id, key and signature are all read from the same record, so they cannot disagree.
    payload["signed_prekey_id"] = session_signed_pre_key_get_id(signedPreKey.get());
    payload["signed_prekey"] =
        base64(publicKeyBytes(ec_key_pair_get_public(session_signed_pre_key_get_key_pair(signedPreKey.get()))));
    payload["signed_prekey_signature"] = base64(
        QByteArray(reinterpret_cast<const char *>(session_signed_pre_key_get_signature(signedPreKey.get())),
                   qsizetype(session_signed_pre_key_get_signature_len(signedPreKey.get()))));
    Json keys = Json::array();
    for (const OneTimePreKey &key : listed) {
        Json entry = Json::object();
        entry["key_id"] = key.id;
        entry["public_key"] = base64(key.publicKey);
        keys.push_back(std::move(entry));
    }
    // Present even when no keys are listed, as an empty array.
    payload["one_time_prekeys"] = std::move(keys);
    return payload;
}

void E2ee::processBundle(const QString &userId, const Json &bundle)
{
    // The whole bundle is parsed before the transaction opens, so a malformed field throws without
    // the database being touched.
    const int64_t device = json::reqInt(bundle, "device_number");
    if (device < std::numeric_limits<int32_t>::min() || device > std::numeric_limits<int32_t>::max())
        throw FormatError(QStringLiteral("device_number out of range"));
    const uint32_t registrationId = bundleU32(bundle, "registration_id");
    const auto identityKey = bundleKey(bundle, "identity_key", _context.get());
    const uint32_t signedPreKeyId = bundleU32(bundle, "signed_prekey_id");
    const auto signedPreKey = bundleKey(bundle, "signed_prekey", _context.get());
    const QByteArray signature = bundleBytes(bundle, "signed_prekey_signature");

    uint32_t preKeyId = 0;
    SignalRef<ec_public_key> preKey;
    const Json &oneTime = json::member(bundle, "one_time_prekey");
    // A null means that the peer has no one-time key to offer. Any other value that is not an
    // object is an error, not a missing key.
    if (!oneTime.is_null()) {
        if (!oneTime.is_object())
            throw JsonTypeError(QStringLiteral("one_time_prekey"));
        preKeyId = bundleU32(oneTime, "key_id");
        preKey = bundleKey(oneTime, "public_key", _context.get());
    }

    SignalRef<session_pre_key_bundle> preKeyBundle;
    // Without a one-time key, preKeyId is 0 and preKey.get() is null, and the library then agrees
    // on the session without one.
    signalCheck(session_pre_key_bundle_create(preKeyBundle.out(), registrationId, int(device), preKeyId, preKey.get(),
                                              signedPreKeyId, signedPreKey.get(), data(signature),
                                              size_t(signature.size()), identityKey.get()));

    // Lives outside the lambda because the builder keeps this pointer instead of a copy of the
    // address.
    const LibraryAddress address(_addr(userId, int32_t(device)));
    atomically([&] {
        session_builder *raw = nullptr;
        signalCheck(session_builder_create(&raw, _bridge->get(), address.get(), _context.get()));
        SessionBuilderPtr builder(raw);
        // The library checks the peer's trust and the signature of the signed pre-key here, then
        // saves session and identity through separate store calls, hence the transaction. Calls
        // that reach back into the stores go through _bridge->run, the others through signalCheck.
        _bridge->run([&] { return session_builder_process_pre_key_bundle(builder.get(), preKeyBundle.get()); });
    });
}

// The library checks trust only while it sets a session up; a device whose key was replaced and
// then verified must also be refused for the session it already has, current or archived.
void E2ee::requireTrustedSession(const SignalAddress &address)
{
    const auto stored = _sessions->loadSession(address);
    // No session means nothing to distrust; encrypt() reports a missing one itself.
    if (!stored)
        return;
    SignalRef<session_record> record;
    signalCheck(session_record_deserialize(record.out(), data(*stored), size_t(stored->size()), _context.get()));
    const session_state *state = session_record_get_state(record.get());
    // A record without a current state, or a state without a remote key, has no identity to
    // compare and passes.
    const ec_public_key *remote = state ? session_state_get_remote_identity_key(state) : nullptr;
    if (!remote)
        return;
    // Asks about the key the session was built with, which can differ from the one now on file for
    // the device.
    if (!_identities->isTrustedIdentity(address, publicKeyBytes(remote)))
        throw SignalProtocolError(SG_ERR_UNTRUSTED_IDENTITY, QStringLiteral("the device's verified key changed"));
}

SealedEnvelope E2ee::encrypt(const QString &userId, int32_t deviceNumber, const QByteArray &plaintext)
{
    const SignalAddress peer = _addr(userId, deviceNumber);
    // A fresh record has no sending chain: the library would only say "unknown error".
    if (!_sessions->containsSession(peer))
        throw SignalProtocolError(SG_ERR_NO_SESSION, QStringLiteral("no session with this device"));
    // Comes before the cipher is used, so a refused device does not advance the sending chain.
    requireTrustedSession(peer);

    const LibraryAddress address(peer);
    session_cipher *raw = nullptr;
    signalCheck(session_cipher_create(&raw, _bridge->get(), address.get(), _context.get()));
    SessionCipherPtr cipher(raw);
    SignalRef<ciphertext_message> message;
    // Encrypting steps the sending chain, and the library saves the changed session through the
    // bridge before it returns.
    _bridge->run([&] {
        return session_cipher_encrypt(cipher.get(), data(plaintext), size_t(plaintext.size()), message.out());
    });
    // The type has to travel with the bytes: decrypt() picks its parser by it.
    return {ciphertext_message_get_type(message.get()),
            SignalBuffer::bytesOf(ciphertext_message_get_serialized(message.get()))};
}

QByteArray E2ee::decrypt(const QString &userId, int32_t deviceNumber, int type, const QByteArray &ciphertext)
{
    // Encloses the transaction too, so failures to begin or commit also reach the caller as
    // DecryptionException.
    try {
        // The library may save the sender's identity before the message fails its check:
        // a failure rolls everything back.
        return atomically([&] {
            const SignalAddress peer = _addr(userId, deviceNumber);
            const LibraryAddress address(peer);
            session_cipher *raw = nullptr;
            signalCheck(session_cipher_create(&raw, _bridge->get(), address.get(), _context.get()));
            SessionCipherPtr cipher(raw);
            SignalBuffer plaintext;
            // A pre-key message carries what is needed to set up a session, so it can be the first
            // one from a device. Every other type value is parsed as an ordinary message, which
            // needs an existing session.
            if (type == CIPHERTEXT_PREKEY_TYPE) {
                SignalRef<pre_key_signal_message> message;
                signalCheck(pre_key_signal_message_deserialize(message.out(), data(ciphertext),
                                                               size_t(ciphertext.size()), _context.get()));
                // On success the library also removes the one-time pre-key the message used; a
                // rollback brings it back, so a forged message cannot use up keys.
                _bridge->run([&] {
                    return session_cipher_decrypt_pre_key_signal_message(cipher.get(), message.get(), nullptr,
                                                                         plaintext.out());
                });
            } else {
                SignalRef<signal_message> message;
                signalCheck(signal_message_deserialize(message.out(), data(ciphertext), size_t(ciphertext.size()),
                                                       _context.get()));
                _bridge->run([&] {
                    return session_cipher_decrypt_signal_message(cipher.get(), message.get(), nullptr, plaintext.out());
                });
            }
            // The library falls back to archived states without asking about their identity, and
            // promotes the one that decrypted: check that one, after the fact.
            requireTrustedSession(peer);
            // Reached only when the session's identity is trusted. If that check throws, the
            // stepped ratchet is rolled back and the plaintext never leaves this frame.
            return plaintext.bytes();
        });
    } catch (...) {
        // By now the rollback is done. The caller sees one exception type, with the cause kept as
        // a short name.
        throw DecryptionException(causeName(std::current_exception()));
    }
}

void E2ee::deleteSession(const QString &userId, int32_t deviceNumber)
{
    // Touches the session store only; the identity recorded for the device is left alone.
    _sessions->deleteSession(_addr(userId, deviceNumber));
}

QString E2ee::safetyNumber(const QString &myUserId, const QString &peerUserId, const QByteArray &peerIdentityKey)
{
    // Our own key comes from the stored identity, so ensureIdentity() must have run; the peer's
    // key is taken as the caller passes it.
    const auto identity = identityPair(_identities->getIdentityKeyPair(), _context.get());
    return safetyNumberOf(_context.get(), myUserId, publicKeyBytes(ratchet_identity_key_pair_get_public(identity.get())),
                          peerUserId, peerIdentityKey);
}
