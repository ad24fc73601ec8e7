// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/key_vault.h"

#include "core/crypto.h"
#include "core/shared_task.h"
#include "core/text.h"
#include "security/keychain_store.h"

// Creates random database keys and keeps them in a secure store, where a later request finds them
// again; requests go through a single-flight table by database name.
QString randomHex()
{
    return QString::fromLatin1(crypto::randomBytes(32).toHex());
}

SecureKeyVault::SecureKeyVault() : SecureKeyVault(std::make_shared<KeychainStore>()) { }

SecureKeyVault::SecureKeyVault(std::shared_ptr<SecureStore> store)
    : _store(std::move(store)), _fetches(std::make_unique<SingleFlight<QString, QString>>())
{
}

// Defined here because the header only declares SingleFlight, and unique_ptr needs the whole type
// to delete it.
SecureKeyVault::~SecureKeyVault() = default;

namespace {

QCoro::Task<QString> readOrCreate(std::shared_ptr<SecureStore> store, QString entry)
{
    const std::optional<QString> stored = co_await store->read(entry);
    if (stored && text::matchesWhole(QStringLiteral("[0-9a-f]{64}"), *stored))
        co_return *stored;
    const QString key = randomHex();
    // Written before it is handed out: if the write throws, no caller gets a key that was never
    // stored.
    co_await store->write(entry, key);
    co_return key;
}

} // namespace

QCoro::Task<QString> SecureKeyVault::databaseKey(QString name)
{
    // The fetch holds its own reference to the store: the vault may go away while it runs.
    return _fetches->run(name, [store = _store, entry = QStringLiteral("dbkey.") + name] {
        return readOrCreate(store, entry);
    });
}
