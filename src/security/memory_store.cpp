// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/memory_store.h"

// Keeps entries in a hash; the tasks complete without suspending, a write replaces an existing
// value, and removing a missing key does nothing.
QCoro::Task<std::optional<QString>> MemoryStore::read(QString key)
{
    const auto it = _entries.constFind(key);
    if (it == _entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemoryStore::write(QString key, QString value)
{
    _entries.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryStore::remove(QString key)
{
    _entries.remove(key);
    co_return;
}
