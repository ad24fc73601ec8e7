// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/login_screen_state.h"

#include "config.h"
#include "core/detach.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/screens/changed_value.h"
#include "ui/screens/login_failure.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// Holds the login form's fields and runs one sign-in or registration attempt at a time through the
// application state. submit() starts the coroutine _submit(), which awaits the login and then
// turns its outcome into the error, the cloud step and the cleared password fields. The cloud step
// is a second phase of the same form: it decides whether the cloud password is sent, which title
// shows and what back() does. The title also follows the application state's changed signal.
LoginScreenState::LoginScreenState(QObject *parent) : QObject(parent)
{
    AppState *state = ui_services::state();
    const QString last = state ? state->settings().lastServer : QString();
    _server = last.isEmpty() ? defaultServerUrl() : last;
    if (state)
        connect(state, &AppState::changed, this, &LoginScreenState::_updateTitle);
    _updateTitle();
}

void LoginScreenState::setServer(const QString &value)
{
    assignAndNotify(this, _server, value, &LoginScreenState::serverChanged);
}

void LoginScreenState::setUsername(const QString &value)
{
    assignAndNotify(this, _username, value, &LoginScreenState::usernameChanged);
}

void LoginScreenState::setPassword(const QString &value)
{
    assignAndNotify(this, _password, value, &LoginScreenState::passwordChanged);
}

void LoginScreenState::setDisplayName(const QString &value)
{
    assignAndNotify(this, _displayName, value, &LoginScreenState::displayNameChanged);
}

void LoginScreenState::setCloudPassword(const QString &value)
{
    assignAndNotify(this, _cloudPassword, value, &LoginScreenState::cloudPasswordChanged);
}

void LoginScreenState::setRegistering(bool value)
{
    assignAndNotify(this, _registering, value, &LoginScreenState::registeringChanged);
}

void LoginScreenState::_setCloudStep(bool value)
{
    assignAndNotify(this, _cloudStep, value, &LoginScreenState::cloudStepChanged);
    _updateTitle();
}

// The key and its parameters share one signal, so both are stored before it is sent, and a call
// that changes neither sends nothing.
void LoginScreenState::_setError(const QString &key, const QVariantMap &params)
{
    if (_error == key && _errorParams == params)
        return;
    _error = key;
    _errorParams = params;
    Q_EMIT errorChanged();
}

// The cloud step wins over adding an account: with both true the title is cloud_password. Whoever
// changes _cloudStep must go through _setCloudStep, or the title stays behind.
void LoginScreenState::_updateTitle()
{
    const AppState *state = ui_services::state();
    QString key = u"mode_online"_s;
    if (_cloudStep)
        key = u"cloud_password"_s;
    else if (state && state->addingAccount())
        key = u"add_account"_s;
    assignAndNotify(this, _titleKey, key, &LoginScreenState::titleKeyChanged);
}

void LoginScreenState::submit()
{
    AppState *state = ui_services::state();
    if (_busy || !state)
        return;
    detach(_submit(state));
}

// QCoro tasks start at once, so _busy is already true when submit() returns and a second call is
// turned away.
QCoro::Task<void> LoginScreenState::_submit(AppState *state)
{
    QPointer<LoginScreenState> self(this);
    assignAndNotify(this, _busy, true, &LoginScreenState::busyChanged);
    _setError({});
    // The cloud password goes only with the cloud step.
    const std::optional<QString> cloud = _cloudStep ? std::optional<QString>(_cloudPassword) : std::nullopt;
    // The exception is kept for later, so that success and failure share the check below that the
    // screen still exists.
    std::exception_ptr failure;
    try {
        co_await state->loginOnline(_server, _username, _password, cloud, _displayName, _registering);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const LoginFailure outcome = failure ? LoginFailure::of(failure) : LoginFailure();
    if (outcome.cloudStep) {
        // The next attempt sends the user name and password again, with the cloud password.
        assignAndNotify(this, _cloudHint, outcome.cloudHint, &LoginScreenState::cloudHintChanged);
        // Each entry into the step starts with an empty field, also after a wrong cloud password,
        // while the account password is kept.
        setCloudPassword({});
        _setCloudStep(true);
    } else {
        setPassword({});
        _setCloudStep(false);
    }
    // A repository code may name the account limit; other texts have no parameter.
    QVariantMap params;
    if (!outcome.key.isEmpty())
        params.insert(u"n"_s, AppState::accountLimit);
    _setError(outcome.key, params);
    // Last, so that a listener to busyChanged already finds the new error and step.
    assignAndNotify(this, _busy, false, &LoginScreenState::busyChanged);
}

void LoginScreenState::back()
{
    // Leaving the step only returns to the form, where the account password must be typed again; a
    // further call switches the mode.
    if (_cloudStep) {
        _setCloudStep(false);
        setPassword({});
        _setError({});
        return;
    }
    if (AppState *state = ui_services::state())
        runUiTask(state->switchMode(), this);
}
