// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

class Clock;

// The lock screen: checks the PIN and, after the fifth wrong one, makes the user wait 30 s more
// for each further one. The count lives only as long as this screen: a lock screen built anew
// starts from zero.
class LockScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pin READ pin WRITE setPin NOTIFY pinChanged)
    // The translation key of the message under the field; empty for none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QVariantMap errorParams READ errorParams NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int failedAttempts READ failedAttempts NOTIFY failedAttemptsChanged)
    // When attempts are accepted again, on the clock's monotonic scale; -1 while they are.
    Q_PROPERTY(qint64 lockedUntilMs READ lockedUntilMs NOTIFY lockedUntilChanged)

public:
    // On the installed application state's clock.
    explicit LockScreenState(QObject *parent = nullptr);
    LockScreenState(const Clock &clock, QObject *parent = nullptr);

    QString pin() const { return _pin; }
    void setPin(const QString &value);
    QString error() const { return _error; }
    QVariantMap errorParams() const { return _errorParams; }
    bool busy() const { return _busy; }
    int failedAttempts() const { return _failedAttempts; }
    qint64 lockedUntilMs() const { return _lockedUntilMs.value_or(-1); }

    // One unlock attempt; nothing while one runs.
    Q_INVOKABLE void tryUnlock();

Q_SIGNALS:
    void pinChanged();
    void errorChanged();
    void busyChanged();
    void failedAttemptsChanged();
    void lockedUntilChanged();

private:
    QCoro::Task<void> _tryUnlock();
    void _setError(const QString &key, const QVariantMap &params = {});
    void _setBusy(bool value);

    const Clock &_clock;
    QString _pin;
    QString _error;
    QVariantMap _errorParams;
    bool _busy = false;
    int _failedAttempts = 0;
    std::optional<int64_t> _lockedUntilMs;
};
