// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/app_lifecycle.h"
#include "state/app_phase.h"
#include "state/settings.h"

#include "core/json.h"
#include "updates/update_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLock;
class CallService;
class Clock;
class LocalWorkspace;
class MessengerRepository;
class OnlineAccount;
class OnlineRepository;
class SecureKeyVault;
class SecureStore;
struct Message;
struct OnlineSessionOptions;
struct Tokens;

// What AppState takes from its surroundings; tests replace each part.
struct AppEnvironment
{
    // The secure store of the vault and the lock; null: the platform's keychain.
    std::shared_ptr<SecureStore> store;
    // Null: the real clock.
    const Clock *clock = nullptr;
    // Empty: the per-user application-support folder.
    QString dataDir;
    // Null: the product's TLS trust and delays for every server conversation.
    std::shared_ptr<const OnlineSessionOptions> online;
};

// The one application state: settings, key vault, PIN lock, the local workspace while local mode
// is open, and which repository and root screen are shown. Screens read it and rebuild on
// changed(); they change settings only through updateSettings. Everything runs on the UI thread.
class AppState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("repo/messenger_repository.h")
    Q_PROPERTY(app_phase::AppPhase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString startupError READ startupError NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(MessengerRepository *repo READ repo NOTIFY changed)
    Q_PROPERTY(QString chatToOpen READ chatToOpen WRITE setChatToOpen NOTIFY chatToOpenChanged)
    Q_PROPERTY(QString activeChatId READ activeChatId WRITE setActiveChatId NOTIFY activeChatIdChanged)
    Q_PROPERTY(QVariant availableUpdate READ availableUpdateValue NOTIFY availableUpdateChanged)

public:
    // How many online accounts may be open at once.
    static constexpr int accountLimit = 15;

    // No input or output: the settings are in-memory defaults until init() loads the file.
    explicit AppState(AppEnvironment environment = {}, QObject *parent = nullptr);
    ~AppState() override;

    SecureKeyVault &vault() const { return *_vault; }
    AppLock &appLock() const { return *_lock; }
    const Settings &settings() const { return _settings; }
    // Whether the settings file init() read named a mode: the program had been used before this
    // run (a mode chosen during this run does not count).
    bool modeRememberedAtStart() const { return _modeRememberedAtStart; }
    const QString &dataDir() const { return _dataDir; }
    // The clock of the whole program; screens time their waits on it too.
    const Clock &clock() const { return _clock; }
    QString localDir() const;
    AppPhase phase() const { return _phase; }
    QString startupError() const { return _startupError.value_or(QString()); }
    bool locked() const { return _locked; }
    MessengerRepository *repo() const;
    LocalWorkspace *local() const { return _local.get(); }
    bool addingAccount() const { return _addingAccount; }
    // Resumed and focused.
    bool isActive() const { return _appResumed && _windowFocused; }
    bool pinEnabled() const { return _pinEnabled; }

    // The open online sessions, oldest first.
    QList<OnlineRepository *> sessions() const;
    // The open session of the account, or null.
    OnlineRepository *session(const QString &accountKey) const;
    bool canAddAccount() const { return int(_sessions.size()) < accountLimit; }
    // "Varnel · <host name>", or "Varnel" when the host has no name.
    static QString deviceName();
    static QString deviceNameFor(const QString &hostName);

    // Called for every incoming message of any open repository; the notification service sets it.
    std::function<void(MessengerRepository &, const Message &)> onIncoming;
    void setCallService(CallService *calls) { _calls = calls; }

    // The chat the home screen must open; empty for none.
    QString chatToOpen() const { return _chatToOpen; }
    void setChatToOpen(const QString &chatId);
    // The chat that is open now; empty for none.
    QString activeChatId() const { return _activeChatId; }
    void setActiveChatId(const QString &chatId);
    // The newer update of the last check, or none. Every store is announced, an equal one too:
    // a manual check brings the banner of a skipped version back.
    const std::optional<UpdateInfo> &availableUpdate() const { return _availableUpdate; }
    QVariant availableUpdateValue() const;
    void setAvailableUpdate(std::optional<UpdateInfo> update);

    // Start-up. Never throws: a failure ends in the error phase with its text.
    QCoro::Task<void> init();
    void didChangeAppLifecycleState(AppLifecycle state);
    void setWindowFocused(bool focused);

    // The only way for screens to change settings: mutate, push to the sessions, save, notify.
    // The change is applied in memory and notified before the save; a failed save then throws.
    QCoro::Task<void> updateSettings(std::function<void(Settings &)> mutator);
    // For switches and sliders that do not wait: a failed save is written to the debug output
    // and announced by settingsSaveFailed.
    void updateSettingsDetached(std::function<void(Settings &)> mutator);
    // Loads the language tables first, then stores the code.
    QCoro::Task<void> setLocale(QString code);

    // The PIN goes through here so that the state knows at once whether one is set: the
    // auto-lock must engage before the window shows anything, without waiting for the store.
    QCoro::Task<void> setPin(QString pin);
    QCoro::Task<void> removePin();
    // Locks when a PIN is set.
    void lockNow();
    // True, and unlocked, when the PIN matches or none is set.
    QCoro::Task<bool> unlock(QString pin);

    void showLocalProfiles();
    void showOnlineLogin();

    // Online accounts. loginOnline signs in (or registers) and makes the account current; while
    // adding an account it throws RepositoryException "error_account_limit" when fifteen other
    // accounts are open. Sign-in errors reach the caller as they came.
    QCoro::Task<void> loginOnline(QString server, QString username, QString password,
                                  std::optional<QString> cloudPassword, QString displayName, bool registering);
    // Opens the login screen over the current account; false, changing nothing, at the limit.
    bool addAccount();
    QCoro::Task<void> switchAccount(QString accountKey);
    // Signs the current account out on the server and here; with wipe its data go too.
    QCoro::Task<void> logoutOnline(bool wipe = false);
    // Moves the current account to another address of the same server.
    QCoro::Task<void> moveServer(QString newAddress);
    // A tapped message toast: makes its account current (opening it when needed), then hands
    // the chat to the home screen. An empty key is a local-mode toast.
    QCoro::Task<void> openFromNotification(QString accountKey, QString chatId);

    // Local mode. enterLocal closes every online session first; with autoProfile it enters the
    // last profile when it still exists, else shows the profile list.
    QCoro::Task<void> enterLocal(bool autoProfile = false);
    QCoro::Task<void> selectLocalProfile(QString profileId);
    // Closes the workspace, deletes the "local" folder and its database key, back to welcome.
    QCoro::Task<void> wipeLocal();
    // Both throw BackupException "error_backup_local_only" outside local mode.
    QCoro::Task<QByteArray> exportLocalBackup(QString password);
    QCoro::Task<void> importLocalBackup(QByteArray bytes, QString password);
    // Back from the login or profile screen: to the current account while adding one, else
    // everything closes and the welcome screen shows.
    QCoro::Task<void> switchMode();

Q_SIGNALS:
    void changed();
    void chatToOpenChanged();
    void activeChatIdChanged();
    void availableUpdateChanged();
    // A save that nobody waited for failed; the change stays in memory.
    void settingsSaveFailed();

private:
    // One open online session and the context of its event subscription.
    struct Session
    {
        QString key;
        OnlineRepository *repo;
        std::unique_ptr<QObject> subscription;
    };

    void _notify() { Q_EMIT changed(); }
    void _setRepo(MessengerRepository *repository);
    void _closeRepo();
    // For a step that waits before the next repository is current: the screens hear at once
    // that the old one is gone (home shows loading), instead of using it while it closes.
    void _closeRepoBeforeWaiting();
    QCoro::Task<void> _closeSession(QString accountKey);
    QCoro::Task<void> _closeSessions();
    QCoro::Task<void> _closeLocal();
    void _pushActive();
    void _pushSettings();
    // Mutate, push, notify, save; throws when the save fails.
    void _applySettings(const std::function<void(Settings &)> &mutator);
    QCoro::Task<void> _openLocalWorkspace();
    // Closes the current repository, the sessions (unless wiping) and the workspace, wipes the
    // local data when asked, forgets the last mode and ends on the welcome screen.
    QCoro::Task<void> _leaveMode(bool wipeLocalData);
    // After a failed step that had already closed the current repository: the first open
    // session, or else the welcome screen, so that home never stands without a repository.
    void _leaveEmptyHome();

    QCoro::Task<void> _openOnline(OnlineAccount account, Tokens tokens, std::optional<Json> user,
                                  bool activate = true);
    QCoro::Task<bool> _resumeOnline(QString accountKey, bool activate = true);
    QCoro::Task<void> _onSessionRevoked(QString accountKey);
    QCoro::Task<void> _moveServer(OnlineAccount account, QString address);
    // Unregisters the session at once (its events stop, it is no longer current) and hands it
    // over for disposal; null when none is open under the key.
    OnlineRepository *_takeSession(const QString &accountKey);
    // Disposes, then deletes. A session must never be deleted while it runs: its pending
    // requests would resume inside its destructor.
    static QCoro::Task<void> _dispose(OnlineRepository *session);
    void _registerSession(const QString &accountKey, OnlineRepository *session);
    // Remembers the account as the current one of online mode and saves.
    void _rememberActive(const QString &accountKey);
    // The last session closed: online mode ends (background opens still running will not
    // register), nothing is remembered as active, and the next phase shows.
    void _endOnlineMode(AppPhase next);
    QString _accountDir(const QString &accountKey) const;
    // The secure-storage entry of an account's token pair, and the pair's stored form.
    static QString _tokensEntry(const QString &accountKey);
    static QString _tokensText(const Tokens &tokens);
    const OnlineSessionOptions &_onlineOptions() const { return *_online; }

    const Clock &_clock;
    QString _environmentDataDir;
    std::unique_ptr<SecureKeyVault> _vault;
    std::unique_ptr<AppLock> _lock;
    Settings _settings = Settings::memory();
    QString _dataDir;
    AppPhase _phase = AppPhase::loading;
    bool _initialised = false;
    std::optional<QString> _startupError;
    bool _locked = false;
    bool _pinEnabled = false;
    std::optional<QDateTime> _backgroundedAt;
    int64_t _backgroundedAtMono = 0;
    std::unique_ptr<LocalWorkspace> _local;
    QPointer<MessengerRepository> _repo;
    // The context of the current local repository's subscription; deleting it ends the delivery.
    std::unique_ptr<QObject> _repoSub;
    std::vector<Session> _sessions;
    // Moves whenever online mode ends (all sessions closed); a background open started before
    // then is dropped.
    uint64_t _modeEpoch = 0;
    std::shared_ptr<const OnlineSessionOptions> _online;
    // Accounts being moved to another address: their old session's revocation is not theirs.
    QSet<QString> _moving;
    bool _addingAccount = false;
    bool _appResumed = true;
    bool _windowFocused = true;
    CallService *_calls = nullptr;
    QString _chatToOpen;
    QString _activeChatId;
    std::optional<UpdateInfo> _availableUpdate;
    bool _modeRememberedAtStart = false;
};
