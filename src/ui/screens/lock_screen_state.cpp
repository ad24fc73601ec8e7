// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/lock_screen_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/screens/changed_value.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Wrong attempts that cost nothing; each one after them adds this much wait.
constexpr int freeAttempts = 4;
constexpr int64_t waitStepMs = 30'000;

// The application's clock where there is a state, so that waits follow the same time as the rest;
// otherwise the system's.
const Clock &programClock()
{
    const AppState *state = ui_services::state();
    return state ? state->clock() : Clock::system();
}

} // namespace

LockScreenState::LockScreenState(QObject *parent) : LockScreenState(programClock(), parent) { }

LockScreenState::LockScreenState(const Clock &clock, QObject *parent) : QObject(parent), _clock(clock) { }

void LockScreenState::setPin(const QString &value)
{
    assignAndNotify(this, _pin, value, &LockScreenState::pinChanged);
}

// Key and parameters change together under one signal, so a view never sees a new key with old
// parameters.
void LockScreenState::_setError(const QString &key, const QVariantMap &params)
{
    if (_error == key && _errorParams == params)
        return;
    _error = key;
    _errorParams = params;
    Q_EMIT errorChanged();
}

void LockScreenState::_setBusy(bool value)
{
    assignAndNotify(this, _busy, value, &LockScreenState::busyChanged);
}

void LockScreenState::tryUnlock()
{
    // One check at a time: a second call while the first is running is ignored and costs no
    // attempt.
    if (_busy || !ui_services::state())
        return;
    // Monotonic time, so setting the system's date forward does not end the wait.
    const int64_t now = _clock.monotonicMs();
    if (_lockedUntilMs && now < *_lockedUntilMs) {
        // Whole seconds left, plus one: 29.4 s shows 30, 0.3 s shows 1. Not counted as an attempt.
        const int64_t seconds = (*_lockedUntilMs - now) / 1000 + 1;
        _setError(u"pin_wait"_s, {{u"s"_s, qint64(seconds)}});
        return;
    }
    detach(_tryUnlock());
}

QCoro::Task<void> LockScreenState::_tryUnlock()
{
    // The screen may be destroyed during the check; nothing of it may be touched afterwards unless
    // this still points to it.
    QPointer<LockScreenState> self(this);
    AppState *state = ui_services::state();
    _setBusy(true);
    bool unlocked = false;
    bool damaged = false;
    try {
        unlocked = co_await state->unlock(_pin);
    } catch (...) {
        // A damaged PIN record: it cannot be checked, which must not leave the screen busy.
        damaged = true;
    }
    if (!self)
        co_return;
    // The field is emptied whatever the outcome, so the next attempt starts afresh.
    setPin({});
    if (!unlocked) {
        // A record that could not be checked counts as a failed attempt too.
        ++_failedAttempts;
        Q_EMIT failedAttemptsChanged();
        if (_failedAttempts > freeAttempts) {
            // Counted from the end of the check: the fifth failure waits (5 - 4) × 30 s = 30 s,
            // the sixth 60 s.
            _lockedUntilMs = _clock.monotonicMs() + (_failedAttempts - freeAttempts) * waitStepMs;
            Q_EMIT lockedUntilChanged();
        }
        _setError(damaged ? u"pin_error"_s : u"pin_wrong"_s);
    }
    _setBusy(false);
}
