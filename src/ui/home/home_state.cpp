// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up and tear-down, the list's reloads and refreshes, the modes and the filters.
#include "home_state.h"

#include "chat_listing.h"
#include "core/detach.h"
#include "core/event_subscription.h"
#include "core/next_turn.h"
#include "core/time.h"
#include "home_chat_list_model.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "state/platform_services.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/view_timer.h"
#include "ui/desktop/sounds.h"
#include "ui/settings/folder_name.h"

#include <QDebug>

#include <utility>

HomeState::HomeState(QObject *parent)
    : QObject(parent), _list(new HomeChatListModel(this)), _rail(new HomeChatListModel(this))
{
}

HomeState::HomeState(AppState &app, MessengerRepository &repository, const Clock &clock, ViewTimerFactory &timers,
                     HomeServices services, QObject *parent)
    : HomeState(parent)
{
    _setUp(&app, &repository, clock, timers, services);
}

HomeState::~HomeState()
{
    _tearDown();
}

void HomeState::componentComplete()
{
    AppState *app = ui_services::state();
    if (!app || !app->repo())
        return;
    _setUp(app, app->repo(), app->clock(), ViewTimerFactory::qt(), home_services::installed());
    start();
}

void HomeState::_setUp(AppState *app, MessengerRepository *repository, const Clock &clock, ViewTimerFactory &timers,
                       HomeServices services)
{
    _app = app;
    _repo = repository;
    _clock = &clock;
    _timers = &timers;
    _services = services;
    _connection = repository->connection();
    const QPointer<MessengerRepository> repo = repository;
    for (HomeChatListModel *model : {_list, _rail}) {
        model->setMeId(repository->meId());
        model->setClock(&clock);
        model->setRepository(repository);
        model->setPresenceLookup([repo](const QString &userId) {
            if (!repo)
                return false;
            const std::optional<Presence> presence = repo->cachedPresence(userId);
            return presence && presence->online;
        });
    }
    _rail->setFilter(ChatListFilter{.filtered = false, .query = {}, .folderId = QStringLiteral("all"), .tabs = {}});
    _reloadTimer = timers.make(false, [this] { _onReloadTimer(); });
    _presenceTimer = timers.make(false, [this] { _onPresenceTimer(); });
    _typingTimer = timers.make(false, [this] { _expireTyping(); });
    _reconcileTimer = timers.make(false, [this] { detach(reload()); });
    _applyFilter();
}

void HomeState::start()
{
    if (_started || !_repo || !_app)
        return;
    _started = true;
    _eventsSub = std::make_unique<QObject>();
    subscribe(_repo->events(), &EventStream::event, _eventsSub.get(),
              [this](const RepoEvent &event) { onEvent(event); });
    _applySoundOptions();
    if (_services.sounds)
        _services.sounds->warmUp();
    detach(reload());
    _appSub = std::make_unique<QObject>();
    connect(_app, &AppState::chatToOpenChanged, _appSub.get(), [this] { openPending(); });
    connect(_app, &AppState::changed, _appSub.get(), [this] { _onSettingsChanged(); });
}

void HomeState::_tearDown()
{
    // The chatToOpen listener first, then the repository's events, then the timers.
    _appSub.reset();
    _eventsSub.reset();
    _presenceTimer.reset();
    _updateTimer.reset();
    _typingTimer.reset();
    _reconcileTimer.reset();
    _reloadTimer.reset();
}

void HomeState::afterFirstFrame()
{
    openPending();
    detach(afterStart());
}

QString HomeState::meId() const
{
    return _repo ? _repo->meId() : QString();
}

bool HomeState::isOnline() const
{
    return _repo && _repo->isOnline();
}

const QList<Chat> &HomeState::chatList() const
{
    return _rail->allChats();
}

void HomeState::_onSettingsChanged()
{
    _applySoundOptions();
    _applyFilter();
    Q_EMIT tabsChanged();
    Q_EMIT dragChanged();
}

void HomeState::_applySoundOptions()
{
    if (!_services.soundOptions || !_app)
        return;
    const Settings &settings = _app->settings();
    _services.soundOptions->enabled = settings.sounds && !settings.notificationsMuted;
    _services.soundOptions->sendSound = settings.sendSound;
    _services.soundOptions->setNotifyTone(settings.notifySound);
}

void HomeState::_applyFilter()
{
    const bool showTabs = _app ? _app->settings().showFolderTabs : false;
    const QList<ChatFolder> folders = _app ? _app->settings().folders : QList<ChatFolder>();
    const bool hadTabs = _list->filter().tabs.size() > 0;
    _list->setFilter(ChatListFilter{.filtered = true,
                                    .query = _query,
                                    .folderId = _folderId,
                                    .tabs = chat_listing::tabs(folders, showTabs, _archived)});
    if (hadTabs != (_list->filter().tabs.size() > 0))
        Q_EMIT tabsChanged();
    Q_EMIT listShapeChanged();
}

// Reloads and refreshes

void HomeState::_scheduleReload(bool full, const QString &chatId)
{
    if (full)
        _fullReloadPending = true;
    else
        _pendingChats.insert(chatId);
    if (_reloadTimer)
        _reloadTimer->start(reloadDebounceMs);
    // Events keep the reconciling reload waiting: it runs once things are quiet.
    if (_reconcileTimer && _reconcileTimer->isActive())
        _reconcileTimer->start(reconcileDelayMs);
}

void HomeState::_onReloadTimer()
{
    QSet<QString> chats;
    chats.swap(_pendingChats);
    const bool full = std::exchange(_fullReloadPending, false);
    if (chats.isEmpty()) {
        if (full)
            detach(reload());
        return;
    }
    // A new message announces its chat and a chats change together: the chats' own rows are
    // brought up to date now, and a whole reload later catches anything else the change meant.
    detach(refreshChats(std::move(chats)));
    if (full && _reconcileTimer)
        _reconcileTimer->start(reconcileDelayMs);
}

QCoro::Task<void> HomeState::reload()
{
    const QPointer<HomeState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    const bool archived = _archived;
    if (_reconcileTimer)
        _reconcileTimer->stop();
    ++_reloadsStarted;
    ++_reloadGeneration;
    try {
        QList<Chat> chats = co_await repo->listChats(archived);
        int count = 0;
        int unread = 0;
        if (!archived && self && repo) {
            const QList<Chat> archivedChats = co_await repo->listChats(true);
            count = int(archivedChats.size());
            for (const Chat &chat : archivedChats) {
                if (chat.unread > 0 && !chat.muted)
                    ++unread;
            }
        }
        if (!self || !repo)
            co_return;
        // The mode changed meanwhile: the reload of the new mode stores its own list.
        if (archived != _archived)
            co_return;
        detach(_pushUnread());
        _list->setChats(chats);
        // Each model compares every row with the list: a few milliseconds for thousands of
        // chats, so the second waits for the next turn of the event loop.
        co_await nextTurn();
        if (!self || !repo || archived != _archived)
            co_return;
        _rail->setChats(chats);
        _setCounts(count, unread);
        _setLoading(false);
        // On the list just stored: after an account switch the old list was empty.
        loadPresence(false);
        Q_EMIT tabsChanged();
        Q_EMIT listShapeChanged();

        const QString selected = _selectedId;
        if (!selected.isEmpty() && !archived && !_rail->chat(selected)) {
            const std::optional<Chat> stillThere = co_await repo->getChat(selected);
            if (self && !stillThere && _selectedId == selected)
                setSelectedId(QString());
        }
    } catch (const std::exception &e) {
        if (self) {
            qDebug().noquote() << QStringLiteral("home: reload failed: ") + QString::fromUtf8(e.what());
            _setLoading(false);
        }
    }
}

QCoro::Task<void> HomeState::refreshChats(QSet<QString> chatIds)
{
    const QPointer<HomeState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    ++_refreshesStarted;
    const uint64_t generation = _reloadGeneration;
    bool countsMoved = false;
    bool first = true;
    try {
        for (const QString &chatId : std::as_const(chatIds)) {
            // One chat per turn of the event loop: a burst never holds the UI thread for long.
            if (!std::exchange(first, false)) {
                co_await nextTurn();
                if (!self || !repo)
                    co_return;
            }
            const std::optional<Chat> chat = co_await repo->getChat(chatId);
            if (!self || !repo)
                co_return;
            // A full reload started since has newer rows on their way.
            if (generation != _reloadGeneration)
                co_return;
            if (chat) {
                countsMoved = countsMoved || chat->archived != _archived;
                _list->updateChat(*chat, _archived);
                _rail->updateChat(*chat, _archived);
            } else {
                _list->removeChat(chatId);
                _rail->removeChat(chatId);
            }
        }
        // The tray's total and the archive's counts come with the whole list.
        Q_EMIT tabsChanged();
        Q_EMIT listShapeChanged();
        if (countsMoved && _reloadTimer) {
            _fullReloadPending = true;
            _reloadTimer->start(reloadDebounceMs);
        }
    } catch (const std::exception &e) {
        if (self)
            qDebug().noquote() << QStringLiteral("home: refresh failed: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> HomeState::_pushUnread()
{
    const QPointer<MessengerRepository> repo = _repo;
    DesktopShellService *shell = _services.shell;
    if (!repo || !shell)
        co_return;
    const int total = co_await repo->totalUnread();
    // The shell lives for the whole run; the repository may have closed meanwhile.
    if (repo)
        co_await shell->setUnread(total);
}

void HomeState::_setLoading(bool on)
{
    if (on == _loading)
        return;
    _loading = on;
    Q_EMIT loadingChanged();
    Q_EMIT listShapeChanged();
}

void HomeState::_setCounts(int count, int unread)
{
    if (count != _archivedCount) {
        _archivedCount = count;
        Q_EMIT archivedCountChanged();
    }
    if (unread != _archivedUnread) {
        _archivedUnread = unread;
        Q_EMIT archivedUnreadChanged();
    }
}

// Modes and fields

void HomeState::setSelectedId(const QString &chatId)
{
    if (chatId == _selectedId)
        return;
    const bool wasVisible = infoVisible();
    _selectedId = chatId;
    _list->setSelectedId(chatId);
    _rail->setSelectedId(chatId);
    Q_EMIT selectedIdChanged();
    if (wasVisible != infoVisible())
        Q_EMIT infoVisibleChanged();
}

void HomeState::setShowInfo(bool on)
{
    if (on == _showInfo)
        return;
    const bool wasVisible = infoVisible();
    _showInfo = on;
    Q_EMIT showInfoChanged();
    if (wasVisible != infoVisible())
        Q_EMIT infoVisibleChanged();
}

void HomeState::setArchived(bool on)
{
    if (on == _archived)
        return;
    _archived = on;
    Q_EMIT archivedChanged();
    Q_EMIT titleChanged();
    Q_EMIT fabVisibleChanged();
    _setLoading(true);
    _applyFilter();
    Q_EMIT tabsChanged();
    detach(reload());
}

void HomeState::setSearching(bool on)
{
    if (on == _searching)
        return;
    _searching = on;
    Q_EMIT searchingChanged();
    Q_EMIT tabsChanged();
    Q_EMIT fabVisibleChanged();
}

void HomeState::setQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    Q_EMIT queryChanged();
    _applyFilter();
}

void HomeState::setDropping(bool on)
{
    if (on == _dropping)
        return;
    _dropping = on;
    Q_EMIT droppingChanged();
}

void HomeState::setFolderId(const QString &folderId)
{
    if (folderId == _folderId)
        return;
    _folderId = folderId;
    Q_EMIT folderIdChanged();
    _applyFilter();
}

void HomeState::selectFolder(const QString &folderId)
{
    setFolderId(folderId);
}

void HomeState::setTab(int tab)
{
    if (tab == _tab) {
        // Choosing the chats tab again scrolls its list to the top.
        if (tab == 0)
            Q_EMIT scrollToTopRequested();
        return;
    }
    _tab = tab;
    Q_EMIT tabChanged();
    Q_EMIT fabVisibleChanged();
}

void HomeState::setArchiveRevealed(bool on)
{
    if (on == _archiveRevealed)
        return;
    _archiveRevealed = on;
    Q_EMIT archiveRevealedChanged();
    Q_EMIT listShapeChanged();
}

QString HomeState::connectionName() const
{
    switch (_connection) {
    case ConnectionStatus::connecting:
        return QStringLiteral("connecting");
    case ConnectionStatus::online:
        return QStringLiteral("online");
    case ConnectionStatus::offline:
        break;
    }
    return QStringLiteral("offline");
}

void HomeState::_setConnection(ConnectionStatus status)
{
    if (status == _connection)
        return;
    _connection = status;
    Q_EMIT connectionChanged();
    Q_EMIT titleChanged();
}

// The list pane

QVariantList HomeState::tabs() const
{
    QVariantList out;
    for (const ChatFolder &folder : _list->filter().tabs) {
        out.append(QVariantMap{
            {QStringLiteral("id"), folder.id},
            {QStringLiteral("label"), folderName(folder)},
            {QStringLiteral("badge"), chat_listing::folderBadge(_rail->allChats(), folder)},
        });
    }
    return out;
}

bool HomeState::folderBarVisible() const
{
    return !_list->filter().tabs.isEmpty() && !_searching;
}

bool HomeState::archiveRowOffered() const
{
    return chat_listing::archiveRowOffered(_archived, _archivedCount, _query, _folderId);
}

bool HomeState::phoneArchiveRowShown() const
{
    // Unlike the wide list, the folder does not matter here.
    return !_archived && _archivedCount >= 1 && _query.isEmpty() && _archiveRevealed;
}

bool HomeState::searchRowOffered() const
{
    return !_query.isEmpty();
}

QString HomeState::searchRowQuery() const
{
    return _query.trimmed();
}

QString HomeState::bodyKind() const
{
    if (_loading)
        return QStringLiteral("loading");
    if (_list->count() == 0 && !archiveRowOffered() && _query.isEmpty())
        return _archived ? QStringLiteral("emptyArchive") : QStringLiteral("empty");
    return QStringLiteral("list");
}

QString HomeState::phoneBodyKind() const
{
    if (_loading)
        return QStringLiteral("loading");
    if (_list->count() > 0 || !_query.isEmpty())
        return QStringLiteral("list");
    return _archived ? QStringLiteral("emptyArchive") : QStringLiteral("empty");
}

int HomeState::unreadChats() const
{
    int count = 0;
    for (const Chat &chat : _rail->allChats()) {
        if (chat.unread > 0 && !chat.muted)
            ++count;
    }
    return count;
}

QString HomeState::navBadgeText() const
{
    const int count = unreadChats();
    if (count <= 0)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

bool HomeState::fabVisible() const
{
    return _tab == 0 && !_archived && !_searching;
}
