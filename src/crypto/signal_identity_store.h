// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/signal_address.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class AppDatabase;
class Clock;

// One identity key a peer device presented, as the safety-number screens list it.
struct DeviceIdentity
{
    int32_t device = 0;
    QByteArray identityKey;
    bool verified = false;
};

// This device's identity and the identity keys of peer devices, with their verification and
// change marks. Keys are in their serialised form; equal means the same bytes.
class SqlIdentityKeyStore
{
public:
    explicit SqlIdentityKeyStore(AppDatabase &db);
    SqlIdentityKeyStore(AppDatabase &db, const Clock &clock);

    // The serialised identity key pair; StateError "local identity not initialized" without one.
    QByteArray getIdentityKeyPair() const;
    uint32_t getLocalRegistrationId() const;
    // True only when a different key was replaced; a first key and the same key give false.
    bool saveIdentity(const SignalAddress &address, const QByteArray &identityKey);
    bool isTrustedIdentity(const SignalAddress &address, const QByteArray &identityKey) const;
    void storeLocalIdentity(const QByteArray &identityKeyPair, uint32_t registrationId);
    bool hasIdentity() const;

    std::vector<DeviceIdentity> identitiesOf(const QString &userId) const;
    void setVerified(const QString &userId, int32_t device, bool verified);
    std::vector<int32_t> changedDevices(const QString &userId) const;
    void acknowledgeChanges(const QString &userId);

    std::optional<QByteArray> storedKey(const SignalAddress &address) const;

private:
    AppDatabase &_db;
    const Clock &_clock;
};
