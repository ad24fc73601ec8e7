// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/app_bridge.h"

#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"

#include <QJSEngine>

namespace {

// Mirrors the application state for QML and passes the views' commands back to it. Each
// AppState::changed runs _sync(), where assign() compares a cached copy with the state and emits
// that property's signal only if they differ. The getters read these copies or ask the current
// repository, and commands that return a task go through runUiTask().
template<typename T, typename Signal>
void assign(AppBridge *bridge, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(bridge->*changed)();
}

} // namespace

AppBridge::AppBridge(AppState &state, QObject *parent) : QObject(parent), _state(state)
{
    connect(&_state, &AppState::changed, this, &AppBridge::_sync);
    // Fills the copies at once, since the state may have moved on before this object existed.
    _sync();
}

AppBridge *AppBridge::create(QQmlEngine *, QJSEngine *)
{
    return new AppBridge(*ui_services::state());
}

void AppBridge::_sync()
{
    assign(this, _phase, Phase(int(_state.phase())), &AppBridge::phaseChanged);
    assign(this, _locked, _state.locked(), &AppBridge::lockedChanged);
    assign(this, _startupError, _state.startupError(), &AppBridge::startupErrorChanged);
    assign(this, _addingAccount, _state.addingAccount(), &AppBridge::addingAccountChanged);
    assign(this, _pinEnabled, _state.pinEnabled(), &AppBridge::pinEnabledChanged);
    MessengerRepository *repo = _state.repo();
    // Repositories are compared by address; losing the current one also raises the generation.
    if (repo != _repo.data()) {
        _repo = repo;
        ++_repoGeneration;
        Q_EMIT repoChanged();
    }
}

bool AppBridge::online() const
{
    return _repo && _repo->isOnline();
}

QString AppBridge::currentName() const
{
    return _repo ? _repo->me().displayName : QString();
}

int AppBridge::accountLimit() const
{
    return AppState::accountLimit;
}

void AppBridge::enterLocal()
{
    runUiTask(_state.enterLocal());
}

void AppBridge::showOnlineLogin()
{
    _state.showOnlineLogin();
}

void AppBridge::switchMode()
{
    runUiTask(_state.switchMode());
}

void AppBridge::lockNow()
{
    _state.lockNow();
}

void AppBridge::leaveCurrent()
{
    if (online())
        runUiTask(_state.logoutOnline());
    else
        _state.showLocalProfiles();
}
