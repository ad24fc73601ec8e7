// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting, hiding, reacting to and pinning messages, and counting back through history.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "core/json.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/online/api_client.h"
#include "repo/online/net_errors.h"
#include "repo/online/outbox.h"
#include "repo/online/remote_objects.h"

#include <algorithm>

namespace {

// Upper bound on the page requests of one countSince call, however far back the date lies.
constexpr int kMaxHistoryPages = 40;

// The status alone is not enough: a failed message with seq 7 already has its place in the
// server's history, so it must be deleted there. Only seq 0 means it has none.
bool unsent(const Message &message)
{
    return (message.status == MessageStatus::pending || message.status == MessageStatus::failed) && message.seq == 0;
}

} // namespace

// Returns a copy, so callers can go on using its chat id after a wait, even if the row has changed
// meanwhile.
Message OnlineRepository::_requireMessage(const QString &messageId)
{
    std::optional<Message> message = _store->getMessage(messageId, meId());
    if (!message)
        throw RepositoryException(QStringLiteral("error_not_found"));
    return *message;
}

// Meant to run through _locked, as deleteMessage does. False means the message has been sent after
// all and the server must be asked; nothing has been changed then.
QCoro::Task<bool> OnlineRepository::_dropUnsent(QString messageId)
{
    // Read again here: a flush that was posting the message has finished by now.
    const Message message = _requireMessage(messageId);
    if (!unsent(message))
        co_return false;
    // The outbox entry and the message go together. Otherwise a stop in between could leave an
    // entry to send without its message.
    _db->tx([&] {
        outbox::remove(*_db, messageId);
        // Attachments and reactions go by cascade; no tombstone of a message nobody else saw.
        _db->cached("DELETE FROM messages WHERE id = ?").bind(messageId).run();
    });
    co_return true;
}

QCoro::Task<void> OnlineRepository::deleteMessage(QString messageId)
{
    const Self self(this);
    const Message message = _requireMessage(messageId);
    // This first look is made without the lock and may be out of date, so _dropUnsent decides
    // again. If it returns false, control falls through to the deletion on the server.
    if (unsent(message)) {
        QCoro::Task<bool> drop = _locked([this, messageId] { return _dropUnsent(messageId); });
        const bool dropped = co_await std::move(drop);
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        if (dropped) {
            _emit(MessagesChanged{message.chatId});
            _emit(ChatsChanged{});
            co_return;
        }
    }
    QCoro::Task<Json> request = viaNet(_api->del(QStringLiteral("/api/v1/messages/") + _idSegment(messageId)));
    co_await std::move(request);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    // Marked only after the server has agreed; a failed request leaves the message as it was.
    _store->markDeleted(messageId);
    _emit(MessagesChanged{message.chatId});
    _emit(ChatsChanged{});
}

QCoro::Task<void> OnlineRepository::deleteForMe(QStringList messageIds)
{
    // Hidden on this computer only; the server and my other devices keep showing them.
    QStringList chats;
    // Gathers each chat once, so three messages from two chats cause two MessagesChanged events.
    // Ids not in the cache add no chat.
    for (const QString &id : messageIds) {
        if (const std::optional<Message> message = _store->getMessage(id, meId()); message && !chats.contains(message->chatId))
            chats << message->chatId;
    }
    _store->hideMessages(meId(), messageIds);
    for (const QString &chatId : chats)
        _emit(MessagesChanged{chatId});
    _emit(ChatsChanged{});
    co_return;
}

QCoro::Task<void> OnlineRepository::toggleReaction(QString messageId, QString emoji)
{
    const Self self(this);
    const Message message = _requireMessage(messageId);
    const QString me = meId();
    const bool given = std::any_of(message.reactions.begin(), message.reactions.end(),
                                   [&](const Reaction &r) { return r.userId == me && r.emoji == emoji; });
    const QString path = QStringLiteral("/api/v1/messages/") + _idSegment(messageId) + QStringLiteral("/reactions");
    Json answer;
    if (given) {
        // The emoji travels as a query parameter when removing and in the body when adding.
        QCoro::Task<Json> request = viaNet(_api->del(path, {{QStringLiteral("emoji"), emoji}}));
        answer = co_await std::move(request);
    } else {
        Json body = Json::object();
        body["emoji"] = json::fromQString(emoji);
        QCoro::Task<Json> request = viaNet(_api->put(path, body));
        answer = co_await std::move(request);
    }
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    // The server's list is the whole truth; an answer without one means no reactions are left.
    _store->replaceReactions(messageId, readRemoteReactions(json::member(answer, "reactions")));
    _emit(MessagesChanged{message.chatId});
}

QCoro::Task<void> OnlineRepository::setPinned(QString messageId, bool pinned)
{
    const Self self(this);
    const Message message = _requireMessage(messageId);
    const QString path = QStringLiteral("/api/v1/messages/") + _idSegment(messageId) + QStringLiteral("/pin");
    // Pinning and unpinning share one path and differ only in the HTTP method.
    QCoro::Task<Json> request = viaNet(pinned ? _api->put(path) : _api->del(path));
    co_await std::move(request);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    _store->setPinned(messageId, pinned);
    _emit(MessagesChanged{message.chatId});
}

// Loads older pages until the cache reaches back to the given moment, then counts in the cache. It
// is a best effort: offline, or after a failed page, the count covers only what is held.
QCoro::Task<std::optional<int>> OnlineRepository::countSince(QString chatId, QDateTime since)
{
    const Self self(this);
    std::optional<int64_t> previous;
    for (int page = 0; page < kMaxHistoryPages; ++page) {
        const std::optional<SeqAt> oldest = _store->oldest(chatId);
        // No paging is needed when the cache has nothing to start from, already holds the chat's
        // first message (seq 1), or reaches back to the date.
        if (!oldest || oldest->seq <= 1 || oldest->createdAt <= since || _connection != ConnectionStatus::online)
            break;
        // A page that brought nothing older (a gap, or history the server no longer keeps)
        // would only be asked for again.
        if (previous && oldest->seq >= *previous)
            break;
        // Remembered to notice a standstill: if the oldest was 120 and a page brings it to 70, the
        // loop goes on; if it is still 120, it ends.
        previous = oldest->seq;
        bool stop = false;
        try {
            QCoro::Task<QList<Json>> fetch = _fetchPage(chatId, oldest->seq);
            stop = (co_await std::move(fetch)).isEmpty();
        } catch (...) {
            stop = true; // the count covers what the cache holds
        }
        // Tested after a failed fetch as well, because the store is read again either way.
        if (!_live(self))
            throw StateError(QStringLiteral("disposed"));
        if (stop)
            break;
    }
    const std::optional<int64_t> count = _store->countSince(chatId, meId(), since);
    // A missing count is passed on as nullopt and not turned into zero.
    co_return count ? std::optional<int>(static_cast<int>(*count)) : std::nullopt;
}
