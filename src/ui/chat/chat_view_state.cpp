// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, tear-down, loading and paging, and the repository's events.
#include "chat_view_state.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/event_subscription.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"
#include "view_timer.h"

#include <algorithm>
#include <array>

ChatViewState::ChatViewState(QObject *parent) : QObject(parent), _model(new MessageListModel(this)) { }

ChatViewState::ChatViewState(MessengerRepository &repository, QString chatId, AppState *app, const Clock &clock,
                             ViewTimerFactory &timers, bool standalone, QObject *parent)
    : QObject(parent), _chatId(std::move(chatId)), _standalone(standalone), _model(new MessageListModel(this))
{
    _repo = &repository;
    _app = app;
    _clock = &clock;
    _timers = &timers;
}

ChatViewState::~ChatViewState()
{
    if (!_started)
        return;
    // 1. Another chat view may already have taken the active chat.
    if (_app && _app->activeChatId() == _chatId)
        _app->setActiveChatId(QString());
    // 2. The presence timer (the draft timer belongs to the composer's saver).
    _presenceTimer.reset();
    // 3 and 4. The composer cancels its recording and saves the draft.
    if (_draftSaver)
        _draftSaver();
    // 5. Nothing posted to the subscription is delivered once its context is gone.
    _eventsSub.reset();
    _typingTimer.reset();
    _reloadTimer.reset();
    _highlightTimer.reset();
}

void ChatViewState::setChatId(const QString &chatId)
{
    // One state per chat: the id is fixed once the state has started.
    if (_started || chatId == _chatId)
        return;
    _chatId = chatId;
    Q_EMIT chatIdChanged();
}

void ChatViewState::setStandalone(bool standalone)
{
    if (standalone == _standalone)
        return;
    _standalone = standalone;
    Q_EMIT standaloneChanged();
    Q_EMIT chatChanged();
    _rebuildList();
}

void ChatViewState::componentComplete()
{
    AppState *app = ui_services::state();
    if (_started || !app || !app->repo() || _chatId.isEmpty())
        return;
    _start(*app->repo(), app, app->clock(), ViewTimerFactory::qt());
}

void ChatViewState::start()
{
    if (_started || !_repo)
        return;
    _start(*_repo, _app, *_clock, *_timers);
}

void ChatViewState::_start(MessengerRepository &repository, AppState *app, const Clock &clock,
                           ViewTimerFactory &timers)
{
    _started = true;
    _repo = &repository;
    _app = app;
    _clock = &clock;
    _timers = &timers;
    _model->setClock(&clock);
    _reloadTimer = timers.make(false, [this] { detach(reload()); });
    _typingTimer = timers.make(false, [this] { _pruneTyping(); });
    _highlightTimer = timers.make(false, [this] { _setHighlight(QString()); });
    Q_EMIT startedChanged();

    // 1. Subscribe.
    _eventsSub = std::make_unique<QObject>();
    subscribe(repository.events(), &EventStream::event, _eventsSub.get(),
              [this](const RepoEvent &event) { _onEvent(event); });
    // 2. This chat is the open one.
    if (app)
        app->setActiveChatId(_chatId);
    // 3 to 5, the scroll listener and the composer's field, are the view's: it calls
    // onScrolled and fills the field before it listens to it.
    // 6. The first load, not awaited.
    detach(reload(true));
}

QDateTime ChatViewState::_now() const
{
    return (_clock ? *_clock : Clock::system()).now();
}

QString ChatViewState::meId() const
{
    return _repo ? _repo->meId() : QString();
}

bool ChatViewState::online() const
{
    return _repo && _repo->isOnline();
}

QCoro::Task<void> ChatViewState::reload(bool first)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    const uint64_t generation = ++_reloadsStarted;
    const QString chatId = _chatId;
    try {
        std::optional<Chat> chat = co_await repo->getChat(chatId);
        if (!self || !repo)
            co_return;
        if (!chat) {
            if (generation > _reloadShown) {
                _setError(::tr(QStringLiteral("error_not_member")));
                _setLoading(false);
            }
            co_return;
        }
        const int limit = _limit;
        QList<Message> list = co_await repo->loadMessages(chatId, limit);
        if (!self || !repo)
            co_return;
        for (const ChatMember &member : std::as_const(chat->members))
            _users.insert(member.userId, member.user);
        co_await _resolveRefs(list);
        if (!self || !repo)
            co_return;
        // A reload that started later has already shown a newer window.
        if (generation <= _reloadShown)
            co_return;
        _reloadShown = generation;

        _chat = std::move(*chat);
        _messages = std::move(list);
        _setError(std::nullopt);
        if (first)
            _setHasMore(_messages.size() >= limit);
        _rebuildList();
        Q_EMIT chatChanged();
        Q_EMIT windowChanged();
        Q_EMIT pinnedChanged();
        _refreshSubtitle();
        _setLoading(false);
        if (first)
            _watchPresence(*_chat);
        // At every reload, so that what arrives while the chat is open is read at once.
        if (_chat->unread > 0)
            detach(repo->markRead(chatId));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _setError(::tr(errorKey(e)));
        _setLoading(false);
    } catch (...) {
        if (!self)
            co_return;
        _setError(::tr(QStringLiteral("error_generic")));
        _setLoading(false);
    }
}

QCoro::Task<void> ChatViewState::_resolveRefs(QList<Message> list)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    for (const Message &message : std::as_const(list)) {
        if (message.replyToId && !_refs.contains(*message.replyToId)) {
            const QString targetId = *message.replyToId;
            const auto inList = std::find_if(list.cbegin(), list.cend(),
                                             [&targetId](const Message &m) { return m.id == targetId; });
            if (inList != list.cend()) {
                _refs.insert(targetId, *inList);
            } else {
                std::optional<Message> target = co_await repo->getMessage(targetId);
                if (!self || !repo)
                    co_return;
                if (target)
                    _refs.insert(targetId, *target);
            }
        }
        // No list per message: a window has thousands, and nearly all their people are known.
        std::array<QString, 3> people{message.senderId};
        if (message.forwardedFromId)
            people[1] = *message.forwardedFromId;
        // Reply targets need their authors' names too.
        if (message.replyToId) {
            if (const auto target = _refs.constFind(*message.replyToId); target != _refs.cend())
                people[2] = target->senderId;
        }
        for (size_t k = 0; k < people.size(); ++k) {
            const QString userId = people[k];
            if (userId.isEmpty() || _users.contains(userId))
                continue;
            std::optional<UserProfile> user = co_await repo->getUser(userId);
            if (!self || !repo)
                co_return;
            if (user)
                _users.insert(userId, *user);
        }
    }
}

void ChatViewState::_watchPresence(const Chat &chat)
{
    if (!online())
        return;
    const std::optional<UserProfile> peer = chat.peer(meId());
    if (!peer || chat.isSaved(meId()))
        return;
    detach(_askPresence(peer->id));
    _presenceTimer = _timers->make(true, [this] { _refreshSubtitle(); });
    _presenceTimer->start(presenceRefreshMs);
}

QCoro::Task<void> ChatViewState::_askPresence(QString userId)
{
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    try {
        co_await repo->presence(userId);
    } catch (...) {
        // The subtitle keeps the cached presence.
    }
    if (self)
        _refreshSubtitle();
}

QCoro::Task<void> ChatViewState::loadOlder()
{
    if (_loadingOlder || !_hasMore || _messages.isEmpty() || !_repo)
        co_return;
    QPointer<ChatViewState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    _loadingOlder = true;
    try {
        const Message oldest = _messages.first();
        QList<Message> page;
        // A message without a sequence number has nothing older that the server knows of.
        if (oldest.seq >= 1)
            page = co_await repo->loadMessages(_chatId, pageSize, oldest.seq);
        if (!self)
            co_return;
        if (page.isEmpty()) {
            _setHasMore(false);
        } else {
            co_await _resolveRefs(page);
            if (!self)
                co_return;
            if (_messages.isEmpty() || _messages.first().id != oldest.id) {
                // The window's far end moved meanwhile: it is read whole, grown by the page.
                _setLimit(_limit + int(page.size()));
                co_await reload(false);
                if (!self)
                    co_return;
            } else {
                _appendOlder(std::move(page));
            }
        }
    } catch (...) {
        // Not shown: the next scroll tries again.
        if (!self)
            co_return;
    }
    _loadingOlder = false;
}

void ChatViewState::onScrolled(double offsetFromNewest, double maxExtent)
{
    // Asked for on the next turn of the event loop: a page read inline would join the model
    // inside the list's own scroll notification, and the list then builds every row it shows
    // again (a frame of 100 ms and more at each page).
    if (offsetFromNewest >= maxExtent - 300 && _hasMore && !loadingOlder()) {
        _olderAsked = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _olderAsked = false;
                detach(loadOlder());
            },
            Qt::QueuedConnection);
    }
    const bool due = offsetFromNewest > 600;
    if (due != _showJump) {
        _showJump = due;
        Q_EMIT showJumpChanged();
    }
}

void ChatViewState::_onEvent(const RepoEvent &event)
{
    if (const auto *changed = std::get_if<MessagesChanged>(&event)) {
        if (changed->chatId == _chatId)
            _debounceReload(messagesDebounceMs);
    } else if (std::holds_alternative<ChatsChanged>(event)) {
        _debounceReload(chatsDebounceMs);
    } else if (const auto *typing = std::get_if<TypingEvent>(&event)) {
        if (typing->chatId == _chatId)
            _onTyping(typing->userId);
    } else if (const auto *presence = std::get_if<PresenceChanged>(&event)) {
        // A bulk load (empty id) never matches.
        const std::optional<UserProfile> peer = _peer();
        if (peer && !presence->userId.isEmpty() && peer->id == presence->userId)
            _refreshSubtitle();
    }
}

void ChatViewState::_debounceReload(int ms)
{
    // One timer for both kinds: in a burst the last event sets the delay.
    _reloadTimer->start(ms);
}

void ChatViewState::_onTyping(const QString &userId)
{
    const QDateTime expiry = _now().addMSecs(typingMs);
    const auto it = std::find_if(_typing.begin(), _typing.end(),
                                 [&userId](const auto &entry) { return entry.first == userId; });
    // An update keeps the user's place in the order.
    if (it != _typing.end())
        it->second = expiry;
    else
        _typing.append({userId, expiry});
    _refreshSubtitle();
    _typingTimer->start(typingMs);
}

void ChatViewState::_pruneTyping()
{
    const QDateTime now = _now();
    // Gone at the very moment of expiry, so a timer that fires on time leaves nothing behind.
    _typing.removeIf([&now](const auto &entry) { return entry.second <= now; });
    _refreshSubtitle();
}

QStringList ChatViewState::typingUserIds() const
{
    const QDateTime now = _now();
    QStringList ids;
    for (const auto &[userId, expiry] : _typing) {
        if (expiry > now && userId != meId())
            ids << userId;
    }
    return ids;
}

void ChatViewState::_appendOlder(QList<Message> page)
{
    // A reload still under way read a window without the page: it must not replace this one,
    // and what it was for is read again by a new one.
    const bool reloadPending = _reloadsStarted > _reloadShown;
    _reloadShown = _reloadsStarted;
    _setLimit(_limit + int(page.size()));
    const bool pinnedInPage = std::any_of(page.cbegin(), page.cend(), [](const Message &m) { return m.pinned; });
    _model->appendOlder(page, _listContext());
    page.append(std::move(_messages));
    _messages = std::move(page);
    Q_EMIT windowChanged();
    if (pinnedInPage)
        Q_EMIT pinnedChanged();
    if (reloadPending)
        detach(reload(false));
}

MessageListContext ChatViewState::_listContext() const
{
    MessageListContext context;
    context.meId = meId();
    context.isGroup = isGroup();
    context.users = &_users;
    context.refs = &_refs;
    return context;
}

void ChatViewState::_rebuildList()
{
    _model->apply(_messages, _listContext());
}

void ChatViewState::_setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

void ChatViewState::_setError(std::optional<QString> error)
{
    if (error == _error)
        return;
    _error = std::move(error);
    Q_EMIT errorChanged();
}

void ChatViewState::_setHasMore(bool hasMore)
{
    if (hasMore == _hasMore)
        return;
    _hasMore = hasMore;
    Q_EMIT hasMoreChanged();
}

void ChatViewState::_setLimit(int limit)
{
    if (limit == _limit)
        return;
    _limit = limit;
    Q_EMIT limitChanged();
}

std::optional<Message> ChatViewState::inWindow(const QString &messageId) const
{
    for (const Message &message : _messages) {
        if (message.id == messageId)
            return message;
    }
    return std::nullopt;
}
