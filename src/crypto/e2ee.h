// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "crypto/signal_address.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class Clock;
class SignalStoreBridge;
class SqlIdentityKeyStore;
class SqlPreKeyStore;
class SqlSessionStore;
class SqlSignedPreKeyStore;

// One message for one device: the protocol's message type (3 for a pre-key message, which also
// sets the session up on the other side; 2 otherwise) and its serialised form.
struct SealedEnvelope
{
    int type = 0;
    QByteArray ciphertext;
};

// A one-time pre-key as it is uploaded: its id and serialised public key.
struct OneTimePreKey
{
    uint32_t id = 0;
    QByteArray publicKey;
};

// The end-to-end layer of one account database: this device's identity and pre-keys, sessions
// with peer devices, encryption for one device and decryption of what one device sent, and
// safety numbers. Synchronous; all its state lives in the database.
//
// Protocol refusals and failures throw SignalProtocolError (its code names the cause); store
// failures pass on unchanged; `decrypt` throws only DecryptionException.
class E2ee
{
public:
    explicit E2ee(AppDatabase &db);
    E2ee(AppDatabase &db, const Clock &clock);
    ~E2ee();
    E2ee(const E2ee &) = delete;
    E2ee &operator=(const E2ee &) = delete;

    bool initialized() const;
    // Makes the identity, the signed pre-key and 100 one-time pre-keys when there is no identity
    // yet (all or nothing), then returns the upload payload with every stored one-time pre-key.
    Json ensureIdentity();
    // Makes the next 100 one-time pre-keys and returns a payload listing only them.
    Json replenish();
    // "local identity not initialized" (StateError) without an identity.
    Json uploadPayload(bool includePrekeys = false, const std::optional<std::vector<OneTimePreKey>> &only = {});
    // Sets up a session with the bundle's device. A malformed bundle throws JsonTypeError or
    // FormatError; a changed key of a verified device, UntrustedIdentityException.
    void processBundle(const QString &userId, const Json &bundle);
    // NoSessionException without a session; UntrustedIdentityException when the device's key
    // changed after it was verified.
    SealedEnvelope encrypt(const QString &userId, int32_t deviceNumber, const QByteArray &plaintext);
    // A failure leaves the stores as they were.
    QByteArray decrypt(const QString &userId, int32_t deviceNumber, int type, const QByteArray &ciphertext);
    void deleteSession(const QString &userId, int32_t deviceNumber);
    // 60 digits, the same on both ends.
    QString safetyNumber(const QString &myUserId, const QString &peerUserId, const QByteArray &peerIdentityKey);

    static SignalAddress _addr(const QString &userId, int32_t deviceNumber) { return {userId, deviceNumber}; }

    // The verification marks of peer devices, for the safety-number screens.
    SqlIdentityKeyStore &identityStore() const { return *_identities; }
    SqlSessionStore &sessionStore() const { return *_sessions; }

private:
    template <typename F>
    auto atomically(F &&work);
    std::vector<OneTimePreKey> generatePreKeys(uint32_t start);
    void requireTrustedSession(const SignalAddress &address);

    AppDatabase &_db;
    const Clock &_clock;
    std::unique_ptr<signal_context, void (*)(signal_context *)> _context;
    std::unique_ptr<SqlIdentityKeyStore> _identities;
    std::unique_ptr<SqlPreKeyStore> _preKeys;
    std::unique_ptr<SqlSignedPreKeyStore> _signedPreKeys;
    std::unique_ptr<SqlSessionStore> _sessions;
    std::unique_ptr<SignalStoreBridge> _bridge;
};
