// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/app_lifecycle.h"
#include "state/app_phase.h"
#include "state/settings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class AppLock;
class CallService;
class Clock;
class LocalWorkspace;
class MessengerRepository;
class SecureKeyVault;
class SecureStore;
struct Message;

// What AppState takes from its surroundings; tests replace each part.
struct AppEnvironment
{
    // The secure store of the vault and the lock; null: the platform's keychain.
    std::shared_ptr<SecureStore> store;
    // Null: the real clock.
    const Clock *clock = nullptr;
    // Empty: the per-user application-support folder.
    QString dataDir;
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
    Q_PROPERTY(QVariant availableUpdate READ availableUpdate WRITE setAvailableUpdate NOTIFY availableUpdateChanged)

public:
    // How many online accounts may be open at once.
    static constexpr int accountLimit = 15;

    // No input or output: the settings are in-memory defaults until init() loads the file.
    explicit AppState(AppEnvironment environment = {}, QObject *parent = nullptr);
    ~AppState() override;

    SecureKeyVault &vault() const { return *_vault; }
    AppLock &appLock() const { return *_lock; }
    const Settings &settings() const { return _settings; }
    const QString &dataDir() const { return _dataDir; }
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

    // The open online sessions, oldest first (none until online mode is built).
    QList<MessengerRepository *> sessions() const;
    bool canAddAccount() const { return sessions().size() < accountLimit; }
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
    // The newer update of the last check, or null.
    QVariant availableUpdate() const { return _availableUpdate; }
    void setAvailableUpdate(const QVariant &update);

    // Start-up. Never throws: a failure ends in the error phase with its text.
    QCoro::Task<void> init();
    void didChangeAppLifecycleState(AppLifecycle state);
    void setWindowFocused(bool focused);

    // The only way for screens to change settings: mutate, push to the sessions, save, notify.
    // A failed save throws after the change is applied in memory; nothing is notified then.
    QCoro::Task<void> updateSettings(std::function<void(Settings &)> mutator);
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

private:
    void _notify() { Q_EMIT changed(); }
    void _setRepo(MessengerRepository *repository);
    void _closeRepo();
    QCoro::Task<void> _closeSessions();
    QCoro::Task<void> _closeLocal();
    void _pushActive();
    void _pushSettings();
    QCoro::Task<void> _openLocalWorkspace();
    // After a failed switch that had already closed the current repository.
    void _leaveEmptyHome();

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
    bool _addingAccount = false;
    bool _appResumed = true;
    bool _windowFocused = true;
    CallService *_calls = nullptr;
    QString _chatToOpen;
    QString _activeChatId;
    QVariant _availableUpdate;
};
