// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The per-user encrypted key/value store of the operating system. A missing entry reads as
// nullopt; every other failure throws (SecureStoreException from the real store), so that a
// broken store is never mistaken for an empty one.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an entry that does not exist succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};
