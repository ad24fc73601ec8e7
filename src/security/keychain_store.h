// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/secure_store.h"

// The secure store over QtKeychain: Credential Manager on Windows, the Secret Service on Linux.
// The plaintext fallback of QtKeychain stays off.
class KeychainStore : public SecureStore
{
public:
    explicit KeychainStore(QString service = QStringLiteral("Varnel"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};
