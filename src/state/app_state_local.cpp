// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/app_state.h"

#include "core/errors.h"
#include "data/database.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "security/key_vault.h"
#include "security/secure_store.h"

#include <QDir>

using namespace Qt::StringLiterals;

// Opens, uses and leaves local mode. One LocalWorkspace in _local owns the database, and a
// repository built over it serves the chosen profile. enterLocal ends the online sessions, opens
// the workspace if needed and then resumes a profile or shows the profile list, while wiping and
// switching both end in _leaveMode. Where members are used after a wait, a QPointer check comes
// first.
QCoro::Task<void> AppState::_openLocalWorkspace()
{
    QPointer<AppState> self(this);
    const QString key = co_await _vault->databaseKey(LocalWorkspace::keyName());
    // Another call may have opened the workspace while the key was awaited. That one stays, since
    // replacing it would pull the database from under its users.
    if (!self || _local)
        co_return;
    auto db = AppDatabase::open(LocalWorkspace::databasePath(_dataDir), key);
    _local = std::make_unique<LocalWorkspace>(std::move(db), LocalWorkspace::filesPath(_dataDir), _clock);
}

QCoro::Task<void> AppState::_closeLocal()
{
    // Moved out before the wait, so _local is already null while the close is running and a second
    // call finds nothing to close.
    std::unique_ptr<LocalWorkspace> workspace = std::move(_local);
    if (workspace)
        co_await workspace->close();
}

QCoro::Task<void> AppState::enterLocal(bool autoProfile)
{
    QPointer<AppState> self(this);
    try {
        _closeRepoBeforeWaiting();
        // Online and local mode are never open together.
        co_await _closeSessions();
        if (!self)
            co_return;
        if (!_local) {
            co_await _openLocalWorkspace();
            if (!self)
                co_return;
        }
        _settings.lastMode = u"local"_s;
        _settings.save();
        std::optional<QString> profile;
        // The remembered id counts only if the workspace still lists it. After a restore that
        // dropped the profile, nothing matches and the profile list is shown.
        if (autoProfile && _settings.lastLocalProfile) {
            for (const UserProfile &existing : _local->profiles()) {
                if (existing.id == *_settings.lastLocalProfile)
                    profile = existing.id;
            }
        }
        if (profile)
            _setRepo(new LocalDemoRepository(*_local, *profile, this));
        else
            _phase = AppPhase::localProfiles;
    } catch (...) {
        if (self)
            _leaveEmptyHome();
        throw;
    }
    _notify();
}

QCoro::Task<void> AppState::selectLocalProfile(QString profileId)
{
    if (!_local)
        throw StateError(u"local_mode_closed"_s);
    // Stored here so that a later enterLocal(true) can go straight to this profile.
    _settings.lastLocalProfile = profileId;
    _settings.save();
    _closeRepo();
    _setRepo(new LocalDemoRepository(*_local, profileId, this));
    _notify();
    co_return;
}

QCoro::Task<void> AppState::wipeLocal()
{
    co_await _leaveMode(true);
}

QCoro::Task<void> AppState::switchMode()
{
    // With a repository still open, this only cancels adding an account: the phase returns to home
    // and no session is closed.
    if (_addingAccount && _repo) {
        _addingAccount = false;
        _phase = AppPhase::home;
        _notify();
        co_return;
    }
    _addingAccount = false;
    co_await _leaveMode(false);
}

QCoro::Task<void> AppState::_leaveMode(bool wipeLocalData)
{
    QPointer<AppState> self(this);
    try {
        _closeRepoBeforeWaiting();
        // Wiping the local data leaves the online sessions alone.
        if (!wipeLocalData) {
            co_await _closeSessions();
            if (!self)
                co_return;
        }
        // The database closes before its files go.
        co_await _closeLocal();
        if (!self)
            co_return;
        if (wipeLocalData) {
            QDir folder(localDir());
            // Keeping the key while the old file stays keeps that file readable.
            if (folder.exists() && !folder.removeRecursively())
                throw FileError(u"cannot remove "_s + folder.path());
            co_await _vault->store()->remove(u"dbkey."_s + LocalWorkspace::keyName());
            if (!self)
                co_return;
            // The id named a profile in the deleted database.
            _settings.lastLocalProfile.reset();
        }
        _settings.lastMode.reset();
        _settings.save();
        _phase = AppPhase::welcome;
    } catch (...) {
        if (self)
            _leaveEmptyHome();
        throw;
    }
    _notify();
}
