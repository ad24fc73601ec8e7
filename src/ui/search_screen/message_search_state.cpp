// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/search_screen/message_search_state.h"

#include "core/detach.h"
#include "core/time.h"
#include "repo/messenger_repository.h"
#include "ui/chat/view_timer.h"
#include "ui/format/chat_avatar.h"
#include "ui/format/time_format.h"
#include "ui/search_screen/message_highlight.h"

using namespace Qt::StringLiterals;

// Searches stored messages as the user types and turns the hits into rows for the view. Text edits
// restart a debounce timer, whose callback calls run(); start() calls it directly for the initial
// query. run() awaits the messages, then looks up the chats and senders missing from the caches,
// and publishes only if its query is still the current one. rows() reads the results and the
// caches together, so the caches must be filled before the results are replaced.
MessageSearchState::MessageSearchState(QObject *parent)
    : QObject(parent), _timers(&ViewTimerFactory::qt()), _clock(&Clock::system()), _matchColor(u"#000000"_s)
{
}

// Defined here because the header only declares ViewTimer, and the unique_ptr needs the full type
// to delete it.
MessageSearchState::~MessageSearchState() = default;

void MessageSearchState::setTimers(ViewTimerFactory &timers)
{
    _timers = &timers;
    // Without dropping the old timer, ensureTimer() would keep using the one made by the former
    // factory.
    _debounce.reset();
}

QObject *MessageSearchState::repository() const
{
    return _repo.data();
}

void MessageSearchState::setRepository(QObject *repository)
{
    // An object of another type casts to null and counts as no repository.
    _inputs.set(_repo, qobject_cast<MessengerRepository *>(repository), [this] { Q_EMIT repositoryChanged(); });
}

void MessageSearchState::setInitialQuery(const QString &query)
{
    if (query == _initialQuery)
        return;
    _initialQuery = query;
    Q_EMIT initialQueryChanged();
}

void MessageSearchState::setMatchColor(const QString &color)
{
    if (color == _matchColor)
        return;
    _matchColor = color;
    // The rows carry the colour inside their styled text, so they have to be read again.
    Q_EMIT stateChanged();
}

void MessageSearchState::start()
{
    // A view may hand in the repository after its own completion.
    if (_started || !_repo)
        return;
    // Set only once a repository is there, so an earlier call does not use up the first run. A
    // blank initial query does use it up.
    _started = true;
    if (!_initialQuery.trimmed().isEmpty())
        detach(run(_initialQuery));
}

void MessageSearchState::ensureTimer()
{
    if (_debounce)
        return;
    // The callback reads _pendingText when it fires, so one timer serves all edits and searches
    // for the last text.
    _debounce = _timers->make(false, [this] { detach(run(_pendingText)); });
}

void MessageSearchState::textEdited(const QString &text)
{
    ensureTimer();
    _pendingText = text;
    _debounce->start(debounceMs);
}

// The query is taken by value because the coroutine outlives the call, and _pendingText may change
// while it waits.
QCoro::Task<void> MessageSearchState::run(QString q)
{
    QPointer<MessageSearchState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    // Set before the first wait, this marks older runs as overtaken: if "cat" starts while "ca" is
    // searching, "ca" later finds _query changed and publishes nothing.
    _query = q;
    _loading = true;
    Q_EMIT stateChanged();
    try {
        QCoro::Task<QList<Message>> searching = repo->searchMessages(q);
        const QList<Message> found = co_await std::move(searching);
        // Every run fills the caches, also one that a newer run has overtaken.
        for (const Message &message : found) {
            // Checked for each message, because the lookups below wait and either object may go
            // meanwhile.
            if (!self || !repo)
                co_return;
            // Only a found chat counts as cached. Twenty hits in one known chat need a single
            // lookup, but a chat that was not found is asked for again at each hit.
            const std::optional<Chat> *chat = self->_chats.contains(message.chatId) ? &self->_chats[message.chatId] : nullptr;
            if (!chat || !chat->has_value()) {
                QCoro::Task<std::optional<Chat>> lookup = repo->getChat(message.chatId);
                std::optional<Chat> got = co_await std::move(lookup);
                if (!self)
                    co_return;
                self->_chats.insert(message.chatId, std::move(got));
            }
            const std::optional<UserProfile> *user =
                self->_users.contains(message.senderId) ? &self->_users[message.senderId] : nullptr;
            if (!user || !user->has_value()) {
                QCoro::Task<std::optional<UserProfile>> lookup = repo->getUser(message.senderId);
                std::optional<UserProfile> got = co_await std::move(lookup);
                if (!self)
                    co_return;
                self->_users.insert(message.senderId, std::move(got));
            }
        }
        // The comparison is by text, so two runs for the same query may both publish.
        if (!self || q != self->_query)
            co_return;
        self->_results = found;
        self->_loading = false;
        Q_EMIT self->stateChanged();
    } catch (...) {
        // The page stays as it was; only the spinner of the latest run stops.
        if (self && q == self->_query) {
            self->_loading = false;
            Q_EMIT self->stateChanged();
        }
    }
}

QString MessageSearchState::bodyKind() const
{
    // Earlier results stay listed during a new search; "loading" appears only when there are none.
    if (_results.isEmpty())
        return _loading ? u"loading"_s : u"empty"_s;
    return u"list"_s;
}

QString MessageSearchState::emptyTitleKey() const
{
    return _query.isEmpty() ? u"type_to_search"_s : u"nothing_found"_s;
}

QVariantList MessageSearchState::rows() const
{
    const QString me = _repo ? _repo->meId() : QString();
    QVariantList rows;
    for (const Message &message : _results) {
        const std::optional<Chat> chat = _chats.value(message.chatId);
        const std::optional<UserProfile> sender = _users.value(message.senderId);
        const QString prefix = (sender ? sender->displayName : QString()) + u": "_s;
        const QString text = message.preview();
        // A chat that was not found still gets a row, with hasChat false, no avatar and an empty
        // title; an unknown sender leaves the prefix as ": ".
        rows.append(QVariantMap{
            {u"chatId"_s, message.chatId},
            {u"messageId"_s, message.id},
            {u"hasChat"_s, chat.has_value()},
            {u"avatar"_s, chat ? QVariant::fromValue(chatAvatar(*chat, me)) : QVariant()},
            {u"title"_s, chat ? chatTitle(*chat, me) : QString()},
            {u"prefix"_s, prefix},
            {u"text"_s, text},
            {u"styled"_s, highlightStyled(prefix, text, _query, _matchColor)},
            {u"time"_s, formatChatTime(message.createdAt, *_clock)},
        });
    }
    return rows;
}
