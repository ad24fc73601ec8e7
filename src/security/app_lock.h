// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

class SecureKeyVault;
class SecureStore;

// The optional numeric PIN that locks the program's window. It guards the interface only:
// no database key depends on it. The record "applock.pin" lives in the vault's secure store.
class AppLock
{
public:
    explicit AppLock(const SecureKeyVault &vault);

    QCoro::Task<bool> isEnabled();
    // 4 to 12 ASCII digits; otherwise ArgumentError and nothing is stored.
    QCoro::Task<void> setPin(QString pin);
    // True when no PIN is set. A damaged record throws rather than answering false; a count of
    // rounds outside 50000..1000000 is damage too (FormatError "bad_iterations").
    QCoro::Task<bool> verify(QString pin);
    QCoro::Task<void> disable();

    // Base64 of PBKDF2-HMAC-SHA256(UTF-8 pin, salt, iters), 32 bytes, derived on a worker.
    static QCoro::Task<QString> hashPin(QString pin, QByteArray salt, int iters = 50000);

private:
    static bool _constEq(const QString &a, const QString &b);

    std::shared_ptr<SecureStore> _store;
};
