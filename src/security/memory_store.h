// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "security/secure_store.h"

#include <QHash>

// A secure store held in memory, for tests of the layers above the vault.
class MemoryStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QHash<QString, QString> &entries() const { return _entries; }

private:
    QHash<QString, QString> _entries;
};
