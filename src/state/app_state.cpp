// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/app_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"
#include "repo/online/online_repository.h"
#include "security/app_lock.h"
#include "security/key_vault.h"
#include "state/online_session_options.h"
#include "state/platform_services.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int64_t msPerMinute = 60'000;

// Whole minutes, rounded down also for a negative span (a clock set back).
int64_t wholeMinutes(int64_t ms)
{
    // C++ division truncates towards zero, so the negative branch rounds the magnitude up first:
    // 119'999 ms gives 1, -1 ms gives -1 and -60'001 ms gives -2.
    return ms >= 0 ? ms / msPerMinute : -((-ms + msPerMinute - 1) / msPerMinute);
}

} // namespace

// The clock is held by reference, so one passed in must outlive the state. The lock refers to the
// vault: _vault has to stay declared before _lock, because members are built in declaration order
// and destroyed in reverse.
AppState::AppState(AppEnvironment environment, QObject *parent)
    : QObject(parent)
    , _clock(environment.clock ? *environment.clock : Clock::system())
    , _environmentDataDir(std::move(environment.dataDir))
    , _vault(environment.store ? std::make_unique<SecureKeyVault>(std::move(environment.store))
                               : std::make_unique<SecureKeyVault>())
    , _lock(std::make_unique<AppLock>(*_vault))
    , _online(environment.online ? std::move(environment.online) : std::make_shared<const OnlineSessionOptions>())
{
}

AppState::~AppState()
{
    // The local repositories are children and refer to the workspace: they go first.
    _repoSub.reset();
    // Each session is cut off from the call service and from this object's event handler before
    // its disposal starts, so nothing it still emits reaches a half-destroyed state.
    for (Session &session : _sessions) {
        if (_calls)
            _calls->detach(*session.repo);
        session.subscription.reset();
        // It outlives the state until it is disposed.
        session.repo->setParent(nullptr);
        // _dispose is static and gets only the repository pointer, so it can finish after this
        // object is gone.
        detach(_dispose(session.repo));
    }
    _sessions.clear();
    // Left to the QObject base destructor, these children would be deleted only after the members,
    // the workspace among them.
    qDeleteAll(findChildren<MessengerRepository *>(Qt::FindDirectChildrenOnly));
}

MessengerRepository *AppState::repo() const
{
    // A QPointer: it reads as null once the repository is deleted, so callers must check it.
    return _repo;
}

QString AppState::localDir() const
{
    return QDir(_dataDir).filePath(u"local"_s);
}

QList<OnlineRepository *> AppState::sessions() const
{
    // A copy of the pointers: a loop over it stays valid when _sessions changes meanwhile, but it
    // does not keep the repositories alive.
    QList<OnlineRepository *> open;
    for (const Session &session : _sessions)
        open << session.repo;
    return open;
}

OnlineRepository *AppState::session(const QString &accountKey) const
{
    for (const Session &session : _sessions) {
        if (session.key == accountKey)
            return session.repo;
    }
    return nullptr;
}

QString AppState::deviceName()
{
    return deviceNameFor(QSysInfo::machineHostName());
}

QString AppState::deviceNameFor(const QString &hostName)
{
    return hostName.isEmpty() ? u"Varnel"_s : u"Varnel \u00B7 "_s + hostName;
}

void AppState::setChatToOpen(const QString &chatId)
{
    // Asking for the same chat twice gives no second signal; the value has to change, for instance
    // to empty, before that chat can be announced again.
    if (chatId == _chatToOpen)
        return;
    _chatToOpen = chatId;
    Q_EMIT chatToOpenChanged();
}

void AppState::setActiveChatId(const QString &chatId)
{
    if (chatId == _activeChatId)
        return;
    _activeChatId = chatId;
    Q_EMIT activeChatIdChanged();
}

QVariant AppState::availableUpdateValue() const
{
    // Without an update the result is an invalid QVariant, not one holding a default UpdateInfo.
    return _availableUpdate ? QVariant::fromValue(*_availableUpdate) : QVariant();
}

void AppState::setAvailableUpdate(std::optional<UpdateInfo> update)
{
    _availableUpdate = std::move(update);
    Q_EMIT availableUpdateChanged();
}

QCoro::Task<void> AppState::init()
{
    // The state may be deleted during any wait below. The guard lives in the coroutine frame and
    // is tested after a wait before a member is touched.
    QPointer<AppState> self(this);
    try {
        const QString dir = _environmentDataDir.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            : _environmentDataDir;
        // The settings file is written into it before any database creates it.
        if (dir.isEmpty() || !QDir().mkpath(dir))
            throw FileError(u"cannot create the data folder "_s + dir);
        // Stored only once the folder exists; after a failure above, dataDir() stays empty.
        _dataDir = dir;
        _settings = Settings::load(_dataDir);
        // Read before entering a mode below can change lastMode.
        _modeRememberedAtStart = _settings.lastMode.has_value();
        co_await I18n::instance().load(_settings.locale);
        if (!self)
            co_return;
        _pinEnabled = co_await _lock->isEnabled();
        if (!self)
            co_return;
        // Set before any repository opens, so a change notice sent during the opening already
        // finds the state locked.
        _locked = _pinEnabled;
        if (_settings.lastMode == u"local") {
            co_await enterLocal(true);
            if (!self)
                co_return;
        } else if (_settings.lastMode == u"online" && _settings.activeOnlineAccount) {
            const QString active = *_settings.activeOnlineAccount;
            // The remembered account is opened alone and made current first. A false result leads
            // to the welcome screen, an exception to the error phase.
            const bool resumed = co_await _resumeOnline(active, true);
            if (!self)
                co_return;
            if (resumed) {
                // The others open in the background, each on its own; their failures stay silent.
                const QList<OnlineAccount> stored = _settings.onlineAccounts;
                // The loop runs over a copy, so it stays valid should an open started here change
                // the stored accounts.
                for (const OnlineAccount &account : stored) {
                    if (account.key() != active)
                        detach(_resumeOnline(account.key(), false));
                }
            } else {
                _phase = AppPhase::welcome;
            }
        } else {
            _phase = AppPhase::welcome;
        }
    } catch (const std::exception &e) {
        _startupError = errorText(e);
        _phase = AppPhase::error;
    }
    // Set after a failure too. Until now _leaveEmptyHome does nothing, which leaves the choice of
    // the first phase to this method.
    _initialised = true;
    _notify();
}

void AppState::didChangeAppLifecycleState(AppLifecycle state)
{
    const bool resumed = state == AppLifecycle::resumed;
    if (resumed != _appResumed) {
        _appResumed = resumed;
        _pushActive();
    }
    // The return below keeps these two states from reaching the lock check and the kick.
    if (state == AppLifecycle::hidden || state == AppLifecycle::paused) {
        // Several notices in a row: the first one counts.
        if (!_backgroundedAt) {
            _backgroundedAt = _clock.now();
            _backgroundedAtMono = _clock.monotonicMs();
        }
        return;
    }
    // Other states neither start nor clear the clock: hidden, inactive, resumed still counts from
    // hidden.
    if (!resumed)
        return;
    // Cleared even when nothing gets locked, so the next time in the background is measured from
    // its own start.
    const std::optional<QDateTime> since = std::exchange(_backgroundedAt, std::nullopt);
    if (since && _pinEnabled && !_locked) {
        // Either clock reaching the limit locks: setting the wall clock back must not prevent it.
        const int64_t wall = wholeMinutes(_clock.nowMs() - timeutil::toMs(*since));
        const int64_t monotonic = wholeMinutes(_clock.monotonicMs() - _backgroundedAtMono);
        // With a limit of 5, an absence of 5 min 59 s counts as 5 and locks, one of 4 min 59 s
        // does not. If the wall clock is set back an hour during 5 minutes away, wall is -55 but
        // monotonic is 5, so it still locks.
        if (std::max(wall, monotonic) >= _settings.autoLockMinutes) {
            _locked = true;
            _notify();
        }
    }
    for (OnlineRepository *session : sessions())
        session->kick();
}

void AppState::setWindowFocused(bool focused)
{
    if (focused == _windowFocused)
        return;
    _windowFocused = focused;
    _pushActive();
}

QCoro::Task<void> AppState::updateSettings(std::function<void(Settings &)> mutator)
{
    // Nothing here waits: the change is done when the call returns. An exception is kept in the
    // task and reaches only a caller that awaits it.
    _applySettings(mutator);
    co_return;
}

void AppState::_applySettings(const std::function<void(Settings &)> &mutator)
{
    mutator(_settings);
    // Pushed before the notice, so screens that rebuild on changed() meet sessions that already
    // follow the new values.
    _pushSettings();
    // Screens show what the program uses, also when the file cannot be written.
    _notify();
    _settings.save();
}

void AppState::updateSettingsDetached(std::function<void(Settings &)> mutator)
{
    try {
        _applySettings(mutator);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("settings: save failed: ") + QString::fromUtf8(e.what());
        Q_EMIT settingsSaveFailed();
    }
}

QCoro::Task<void> AppState::setLocale(QString code)
{
    QPointer<AppState> self(this);
    // If loading throws, the stored code and the settings file stay as they were.
    co_await I18n::instance().load(code);
    if (!self)
        co_return;
    const std::function<void(Settings &)> setCode = [code](Settings &settings) { settings.locale = code; };
    co_await updateSettings(setCode);
}

QCoro::Task<void> AppState::setPin(QString pin)
{
    QPointer<AppState> self(this);
    // The flag follows the store: if this throws, _pinEnabled keeps its old value.
    co_await _lock->setPin(std::move(pin));
    if (!self)
        co_return;
    _pinEnabled = true;
    _notify();
}

QCoro::Task<void> AppState::removePin()
{
    QPointer<AppState> self(this);
    // If this throws, _pinEnabled stays true and the auto-lock keeps working.
    co_await _lock->disable();
    if (!self)
        co_return;
    _pinEnabled = false;
    _notify();
}

void AppState::lockNow()
{
    if (!_pinEnabled)
        return;
    _locked = true;
    _notify();
}

QCoro::Task<bool> AppState::unlock(QString pin)
{
    QPointer<AppState> self(this);
    // A wrong PIN changes nothing and sends no notice. The answer is returned even when the state
    // was deleted during the check.
    const bool ok = co_await _lock->verify(std::move(pin));
    if (ok && self) {
        _locked = false;
        _notify();
    }
    co_return ok;
}

void AppState::showLocalProfiles()
{
    // Only the phase changes; the current repository and the open sessions stay.
    _phase = AppPhase::localProfiles;
    _notify();
}

void AppState::showOnlineLogin()
{
    _phase = AppPhase::onlineLogin;
    _notify();
}

void AppState::_setRepo(MessengerRepository *repository)
{
    // The repository must not be null. No changed() is sent here: the caller notifies when its own
    // changes are complete.
    _repo = repository;
    // An online repository leaves _repoSub alone, so a local one shown before must have gone
    // through _closeRepo, or its messages would still be delivered.
    if (!repository->isOnline()) {
        // An online session keeps its own subscription for as long as it is open.
        _repoSub = std::make_unique<QObject>();
        // The handler holds a guarded pointer, so an event arriving after the repository's
        // deletion is dropped instead of dereferencing it.
        const QPointer<MessengerRepository> source(repository);
        subscribe(repository->events(), &EventStream::event, _repoSub.get(), [this, source](const RepoEvent &event) {
            const auto *incoming = std::get_if<IncomingMessage>(&event);
            if (incoming && source && onIncoming)
                onIncoming(*source, incoming->message);
        });
    }
    _phase = AppPhase::home;
}

void AppState::_closeRepo()
{
    _repoSub.reset();
    // _repo is emptied first, and deleteLater waits for the event loop, so code of the old
    // repository still on the call stack can return.
    MessengerRepository *old = std::exchange(_repo, nullptr);
    // A local profile's view is ours; online sessions stay open in the background.
    if (old && !old->isOnline())
        old->deleteLater();
    // Home is never shown without a repository, not even between two of them.
    if (_phase == AppPhase::home)
        _phase = AppPhase::loading;
}

void AppState::_closeRepoBeforeWaiting()
{
    _closeRepo();
    _notify();
}

void AppState::_pushActive()
{
    // Background sessions get the same value as the current one: it tells whether the program is
    // in use, not which account is shown.
    for (OnlineRepository *session : sessions())
        session->setActive(isActive());
}

void AppState::_pushSettings()
{
    for (OnlineRepository *session : sessions()) {
        session->readReceipts = _settings.sendReadReceipts;
        session->typingEnabled = _settings.sendTyping;
    }
}

void AppState::_leaveEmptyHome()
{
    // Loading without a repository is what _closeRepo leaves of home. Any other phase, such as the
    // login screen, was chosen on purpose and stays.
    if (!_initialised || _phase != AppPhase::loading || _repo)
        return;
    if (_sessions.empty())
        _phase = AppPhase::welcome;
    else
        _setRepo(_sessions.front().repo);
    _notify();
}
