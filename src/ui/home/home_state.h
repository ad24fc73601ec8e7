// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"
#include "home_services.h"
#include "notify_decision.h"
#include "repo/connection_status.h"
#include "repo/repo_event.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QHash>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

class AppState;
class Clock;
class HomeChatListModel;
class MessengerRepository;
class ViewTimer;
class ViewTimerFactory;

// The state of the home screen of one repository: the chat list with its reloads and
// row-by-row refreshes, the archive and search modes, the folder tabs, presence, the sounds and
// in-app notices of incoming messages, opening chats (also from a system notification),
// dropped files, the wide layout's divider and keys, the phone layout's tabs and back, and the
// start-up chores. It never follows another repository: an account switch builds a new one.
// The view creates it in QML (it takes the application state, the current repository and the
// installed desktop services); a test builds it with everything handed in and calls start().
class HomeState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("repo/messenger_repository.h")
    Q_MOC_INCLUDE("home_chat_list_model.h")
    Q_PROPERTY(MessengerRepository *repository READ repository CONSTANT)
    Q_PROPERTY(QString meId READ meId CONSTANT)
    Q_PROPERTY(bool isOnline READ isOnline CONSTANT)
    // The filtered list (folders, search) and the rail's list of every chat of the mode.
    Q_PROPERTY(HomeChatListModel *chats READ chats CONSTANT)
    Q_PROPERTY(HomeChatListModel *railChats READ railChats CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectedIdChanged)
    Q_PROPERTY(bool showInfo READ showInfo WRITE setShowInfo NOTIFY showInfoChanged)
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY archivedChanged)
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY searchingChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int archivedCount READ archivedCount NOTIFY archivedCountChanged)
    Q_PROPERTY(int archivedUnread READ archivedUnread NOTIFY archivedUnreadChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // "offline", "connecting", "online".
    Q_PROPERTY(QString connection READ connectionName NOTIFY connectionChanged)
    Q_PROPERTY(bool dropping READ dropping WRITE setDropping NOTIFY droppingChanged)
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY folderIdChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool archiveRevealed READ archiveRevealed WRITE setArchiveRevealed NOTIFY archiveRevealedChanged)
    // Bumped after presence changed (200 ms debounce): bindings that read presence re-read.
    Q_PROPERTY(int presenceRevision READ presenceRevision NOTIFY presenceRevisionChanged)
    // Layout inputs and what follows from them.
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(bool infoVisible READ infoVisible NOTIFY infoVisibleChanged)
    // The divider: the wanted width is the drag's while dragging, else the stored one.
    Q_PROPERTY(bool dragging READ dragging NOTIFY dragChanged)
    Q_PROPERTY(double wantedPaneWidth READ wantedPaneWidth NOTIFY dragChanged)
    Q_PROPERTY(double paneWidth READ paneWidth NOTIFY dragChanged)
    Q_PROPERTY(bool showsRail READ showsRail NOTIFY dragChanged)
    // The top bar's title text.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The list pane.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged) // [{id, label, badge}] after "all"
    Q_PROPERTY(bool folderBarVisible READ folderBarVisible NOTIFY tabsChanged)
    Q_PROPERTY(bool archiveRowOffered READ archiveRowOffered NOTIFY listShapeChanged)
    Q_PROPERTY(bool phoneArchiveRowShown READ phoneArchiveRowShown NOTIFY listShapeChanged)
    Q_PROPERTY(bool searchRowOffered READ searchRowOffered NOTIFY listShapeChanged)
    Q_PROPERTY(QString searchRowQuery READ searchRowQuery NOTIFY listShapeChanged) // the trimmed query
    // "loading", "emptyArchive", "empty" or "list".
    Q_PROPERTY(QString bodyKind READ bodyKind NOTIFY listShapeChanged)
    Q_PROPERTY(QString phoneBodyKind READ phoneBodyKind NOTIFY listShapeChanged)
    // The phone layout.
    Q_PROPERTY(int unreadChats READ unreadChats NOTIFY listShapeChanged)
    Q_PROPERTY(QString navBadgeText READ navBadgeText NOTIFY listShapeChanged)
    Q_PROPERTY(bool fabVisible READ fabVisible NOTIFY fabVisibleChanged)
    Q_PROPERTY(int hapticCount READ hapticCount NOTIFY hapticCountChanged)

public:
    static constexpr int reloadDebounceMs = 120;
    // After a chat's own refresh, the whole list is reloaded once events have been quiet this long.
    static constexpr int reconcileDelayMs = 2000;
    static constexpr int presenceDebounceMs = 200;
    static constexpr int64_t presenceThrottleMs = 90'000;
    static constexpr int updateCheckMs = 3'600'000;
    static constexpr double revealBelow = -64;
    static constexpr double hideAbove = 700;
    static constexpr int typingMs = 5000;

    explicit HomeState(QObject *parent = nullptr);
    // Everything handed in; start() begins.
    HomeState(AppState &app, MessengerRepository &repository, const Clock &clock, ViewTimerFactory &timers,
              HomeServices services = {}, QObject *parent = nullptr);
    ~HomeState() override;

    // Set-up: subscribes, warms the sounds, starts the first reload, listens to chatToOpen.
    void start();
    // What runs once after the first frame: the pending chat, then the start-up chores.
    Q_INVOKABLE void afterFirstFrame();
    // The what's-new dialog asked for by whatsNewRequested has closed: the update checks begin.
    Q_INVOKABLE void whatsNewClosed();

    void classBegin() override { }
    void componentComplete() override;

    MessengerRepository *repository() const { return _repo; }
    QString meId() const;
    bool isOnline() const;
    HomeChatListModel *chats() const { return _list; }
    HomeChatListModel *railChats() const { return _rail; }
    QString selectedId() const { return _selectedId; }
    void setSelectedId(const QString &chatId);
    bool showInfo() const { return _showInfo; }
    void setShowInfo(bool on);
    bool archived() const { return _archived; }
    // Archive mode on or off: loading, then a reload of that mode.
    void setArchived(bool on);
    bool searching() const { return _searching; }
    void setSearching(bool on);
    QString query() const { return _query; }
    void setQuery(const QString &query);
    int archivedCount() const { return _archivedCount; }
    int archivedUnread() const { return _archivedUnread; }
    bool loading() const { return _loading; }
    ConnectionStatus connection() const { return _connection; }
    QString connectionName() const;
    bool dropping() const { return _dropping; }
    void setDropping(bool on);
    QString folderId() const { return _folderId; }
    void setFolderId(const QString &folderId);
    int tab() const { return _tab; }
    void setTab(int tab);
    bool archiveRevealed() const { return _archiveRevealed; }
    void setArchiveRevealed(bool on);
    int presenceRevision() const { return _presenceRevision; }
    double windowWidth() const { return _windowWidth; }
    void setWindowWidth(double width);
    bool wide() const;
    bool infoVisible() const;
    bool dragging() const { return _dragWidth.has_value(); }
    double wantedPaneWidth() const;
    double paneWidth() const;
    bool showsRail() const;
    QString title() const;
    QVariantList tabs() const;
    bool folderBarVisible() const;
    bool archiveRowOffered() const;
    bool phoneArchiveRowShown() const;
    bool searchRowOffered() const;
    QString searchRowQuery() const;
    QString bodyKind() const;
    QString phoneBodyKind() const;
    int unreadChats() const;
    QString navBadgeText() const;
    bool fabVisible() const;
    int hapticCount() const { return _hapticCount; }

    // How many full list reloads and single-chat refreshes have started: the debounce shows here.
    int reloadsStarted() const { return _reloadsStarted; }
    int refreshesStarted() const { return _refreshesStarted; }
    // The chats of the mode as the last reload and refreshes left them.
    const QList<Chat> &chatList() const;

    // Opening: the pane in the wide layout, else a chat page (chatPageRequested).
    Q_INVOKABLE void open(const QString &chatId);
    Q_INVOKABLE void closeChat();
    Q_INVOKABLE void startSearch();
    Q_INVOKABLE void stopSearch();
    // The information panel: toggled at 1180 and wider, else an info page (infoPageRequested).
    Q_INVOKABLE void onInfo();
    // The divider drag; dragEnd returns the width it stored.
    Q_INVOKABLE void dragStart();
    Q_INVOKABLE void dragUpdate(double dx);
    Q_INVOKABLE double dragEnd();
    // Keys of the wide layout; each returns whether it took the key.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // Esc: stops the search, else closes the chat; false when there was nothing to do.
    Q_INVOKABLE bool handleEscape();
    // Back (mouse back button, Key_Back, the phone's back): true when it may leave the screen.
    Q_INVOKABLE bool requestBack();
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void openSearch(const QString &query = QString());
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openMyProfile();
    Q_INVOKABLE void openContacts();
    // Dropped items (local file URLs or paths) in the order given.
    Q_INVOKABLE void drop(const QVariantList &urls);
    // The phone list's pull: reveals or hides the archive row.
    Q_INVOKABLE void onOverscroll(double offset);
    // The phone bar's theme button: dark to light, anything else to dark.
    Q_INVOKABLE void toggleTheme();
    Q_INVOKABLE void markAllRead();
    Q_INVOKABLE void openSaved();
    // The phone menu's new group: the view picks the members (newGroupRequested), then asks
    // createGroup with the title as typed; an empty title after trimming stops.
    Q_INVOKABLE void newGroup();
    Q_INVOKABLE void createGroup(const QString &title, const QStringList &userIds);
    // A tap on a folder tab: no reload.
    Q_INVOKABLE void selectFolder(const QString &folderId);

    // The steps of the operations, for the view's entry points above and for tests.
    QCoro::Task<void> reload();
    QCoro::Task<void> refreshChats(QSet<QString> chatIds);
    void loadPresence(bool force = false);
    QCoro::Task<void> onDrop(QStringList paths);
    // The outcome of one incoming message; sounds and the notice have been given.
    QCoro::Task<notify_decision::Outcome> notify(Message message);
    QCoro::Task<void> afterStart();
    void openPending();
    void onEvent(const RepoEvent &event);

Q_SIGNALS:
    void selectedIdChanged();
    void showInfoChanged();
    void archivedChanged();
    void searchingChanged();
    void queryChanged();
    void archivedCountChanged();
    void archivedUnreadChanged();
    void loadingChanged();
    void connectionChanged();
    void droppingChanged();
    void folderIdChanged();
    void tabChanged();
    void archiveRevealedChanged();
    void presenceRevisionChanged();
    void windowWidthChanged();
    void wideChanged();
    void infoVisibleChanged();
    void dragChanged();
    void titleChanged();
    void tabsChanged();
    void listShapeChanged();
    void fabVisibleChanged();
    void hapticCountChanged();
    // Commands to the view.
    void chatPageRequested(const QString &chatId);
    void infoPageRequested(const QString &chatId);
    // {chatId, title, body, avatar}: hide the notice shown now, then show this one; a tap
    // calls open(chatId).
    void noticeRequested(const QVariantMap &notice);
    void searchFieldFocusRequested();
    void newChatRequested();
    void newGroupRequested();
    void searchScreenRequested(const QString &query);
    void settingsRequested();
    void myProfileRequested();
    void contactsRequested();
    // The changes newer than the version to show (there are some); answered by whatsNewClosed.
    void whatsNewRequested(const QString &sinceVersion);
    // The automatic update check's turn (now and every hour).
    void updateCheckDue();
    // The phone list scrolls to its top (choosing the chats tab while on it).
    void scrollToTopRequested();

private:
    void _setUp(AppState *app, MessengerRepository *repository, const Clock &clock, ViewTimerFactory &timers,
                HomeServices services);
    void _tearDown();
    void _startUpdateChecks();
    void _applySoundOptions();
    void _applyFilter();
    void _scheduleReload(bool full, const QString &chatId = QString());
    void _onReloadTimer();
    void _onPresenceTimer();
    void _onSettingsChanged();
    void _setLoading(bool on);
    void _setCounts(int count, int unread);
    void _setConnection(ConnectionStatus status);
    void _play(const QString &sound);
    QCoro::Task<void> _openSaved();
    QCoro::Task<void> _createGroup(QString title, QStringList userIds);
    QCoro::Task<void> _pushUnread();
    void _setTyping(const QString &chatId);
    void _expireTyping();

    QPointer<AppState> _app;
    QPointer<MessengerRepository> _repo;
    const Clock *_clock = nullptr;
    ViewTimerFactory *_timers = nullptr;
    HomeServices _services;
    bool _started = false;
    std::unique_ptr<QObject> _eventsSub;
    std::unique_ptr<QObject> _appSub;
    std::unique_ptr<ViewTimer> _reloadTimer;
    std::unique_ptr<ViewTimer> _presenceTimer;
    std::unique_ptr<ViewTimer> _updateTimer;
    std::unique_ptr<ViewTimer> _typingTimer;
    std::unique_ptr<ViewTimer> _reconcileTimer;
    QHash<QString, int64_t> _typingUntil;
    HomeChatListModel *_list = nullptr;
    HomeChatListModel *_rail = nullptr;

    QString _selectedId;
    bool _showInfo = false;
    bool _archived = false;
    bool _searching = false;
    QString _query;
    int _archivedCount = 0;
    int _archivedUnread = 0;
    bool _loading = true;
    ConnectionStatus _connection = ConnectionStatus::offline;
    std::optional<double> _dragWidth;
    bool _dropping = false;
    QString _folderId = QStringLiteral("all");
    int _tab = 0;
    bool _archiveRevealed = false;
    int64_t _presenceLoadedAt = 0;
    bool _presenceEverLoaded = false;
    int _presenceRevision = 0;
    double _windowWidth = 0;
    int _hapticCount = 0;
    bool _afterStartRan = false;
    bool _whatsNewOpen = false;

    // What the debounce timer will do when it fires.
    bool _fullReloadPending = false;
    QSet<QString> _pendingChats;
    // A reload in flight: single-chat refreshes that end before it are overtaken by it.
    uint64_t _reloadGeneration = 0;
    int _reloadsStarted = 0;
    int _refreshesStarted = 0;
};
