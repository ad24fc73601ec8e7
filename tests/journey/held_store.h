// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "async_test.h"
#include "security/keychain_store.h"

#include <QString>

// The real keyring, except that reads of entries under a chosen prefix wait until released:
// a start-up or a sign-in can be stopped half-way to see what the screen shows meanwhile.
class HeldStore : public SecureStore
{
public:
    explicit HeldStore(QString service) : _keyring(std::move(service)) { }

    void hold(QString prefix)
    {
        _prefix = std::move(prefix);
        _gate = makeGate();
    }
    void release()
    {
        if (_gate)
            _gate->setValue();
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (Gate gate = _gate; gate && !_prefix.isEmpty() && key.startsWith(_prefix))
            co_await gate->ready();
        co_return co_await _keyring.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { return _keyring.write(key, value); }
    QCoro::Task<void> remove(QString key) override { return _keyring.remove(key); }

private:
    KeychainStore _keyring;
    QString _prefix;
    Gate _gate;
};
