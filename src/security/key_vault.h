// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

template<typename Key, typename T>
class SingleFlight;
class SecureStore;

// Hands out the key of a database file by the database's name ("local", "online.<account>").
class KeyVault
{
public:
    virtual ~KeyVault() = default;
    virtual QCoro::Task<QString> databaseKey(QString name) = 0;
};

// 32 secure random bytes as 64 lower-case hexadecimal digits.
QString randomHex();

// The key vault over the secure store: one entry "dbkey.<name>" per database, made on first use.
// An entry that is not 64 lower-case hex digits is replaced, which makes a database keyed with it
// unreadable; a failing store is never taken for a missing entry. Asking again for a name whose
// key is still being fetched waits for that same fetch instead of racing it.
class SecureKeyVault : public KeyVault
{
public:
    // Over the platform's secure store.
    SecureKeyVault();
    explicit SecureKeyVault(std::shared_ptr<SecureStore> store);
    ~SecureKeyVault() override;

    QCoro::Task<QString> databaseKey(QString name) override;

    const std::shared_ptr<SecureStore> &store() const { return _store; }

private:
    std::shared_ptr<SecureStore> _store;
    std::unique_ptr<SingleFlight<QString, QString>> _fetches;
};
