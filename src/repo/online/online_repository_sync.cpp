// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing the server's users, chats and messages into the cache.
#include "repo/online/online_repository.h"

#include "core/detach.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "crypto/e2ee.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "data/store_reader.h"
#include "repo/online/api_client.h"
#include "repo/online/message_ingest.h"
#include "repo/online/remote_objects.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

namespace {

QString chatPath(const QString &chatId)
{
    return QStringLiteral("/api/v1/chats/") + paths::urlSegment(chatId);
}

} // namespace

// Stores a user object from the server and brings the avatar in line. An unchanged avatar id ends
// it here, a new one starts a download, and a missing one clears the stored avatar and its file.
void OnlineRepository::_putUser(const Json &user)
{
    const UserProfile profile = readRemoteUser(user);
    const std::optional<QString> avatarId = remoteAvatarId(user);
    // The row has to exist before the avatar steps: getUser() below is dereferenced without a
    // check.
    _store->upsertUser(profile);
    if (avatarId == _store->avatarRemote(profile.id))
        return;
    // The stored avatar id is not touched yet. _downloadAvatar sets it together with the path once
    // the file is written, so until then the old picture stays in use.
    if (avatarId) {
        _fetchAvatar(profile.id, *avatarId);
        return;
    }
    const std::optional<QString> oldPath = _store->getUser(profile.id)->avatarPath;
    _store->setRemoteAvatar(profile.id, std::nullopt, std::nullopt);
    if (oldPath)
        _deleteQuietly(*oldPath);
    _emit(ChatsChanged{});
}

void OnlineRepository::_fetchAvatar(const QString &userId, const QString &avatarId)
{
    // Both ids name the file: anything but a plain name is not fetched.
    if (!paths::isSafeId(userId) || !paths::isSafeId(avatarId))
        return;
    // User and avatar id form the key of the load, so a newer avatar of the same user is a load of
    // its own.
    detach(_avatarFetches.run(userId + u'/' + avatarId,
                              [this, userId, avatarId] { return _downloadAvatar(userId, avatarId); }));
}

// Fetches, writes the file, switches the stored path and then removes the old file, in that order.
// On failure the stored avatar id stays as it was, so the next _putUser with this avatar sees a
// difference and tries again.
QCoro::Task<bool> OnlineRepository::_downloadAvatar(QString userId, QString avatarId)
{
    const Self self(this);
    try {
        const QByteArray bytes =
            co_await _api->download(QStringLiteral("/api/v1/users/") + paths::urlSegment(userId) + QStringLiteral("/avatar"));
        if (!_live(self))
            co_return false;
        const QDir folder(QDir(_filesDir).filePath(QLatin1String(avatarsFolder)));
        if (!folder.mkpath(QStringLiteral(".")))
            co_return false;
        const QString path = folder.filePath(userId + u'-' + avatarId + QStringLiteral(".img"));
        // QSaveFile writes beside the target and puts the file in place on commit, so a short
        // write or a full disk leaves an earlier file under this name intact.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            co_return false;
        const auto user = _store->getUser(userId);
        const std::optional<QString> previous = user ? user->avatarPath : std::nullopt;
        _store->setRemoteAvatar(userId, avatarId, path);
        // The same avatar fetched again has the same path; deleting "previous" then would remove
        // the file just written.
        if (previous && *previous != path)
            _deleteQuietly(*previous);
        _emit(ChatsChanged{});
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void OnlineRepository::_deleteQuietly(const QString &path) const
{
    // Only files this repository wrote: a stored path never removes anything outside its folder.
    if (paths::staysInside(_filesDir, path))
        QFile::remove(path);
}

// Writes one chat with its members as the server describes it. Both callers wrap it in a
// transaction, so the member list is not seen half replaced. Users are stored before the
// memberships that refer to them.
void OnlineRepository::_storeChat(const RemoteChat &chat)
{
    _store->upsertChat(chat.id, chat.type, chat.title, chat.createdBy, chat.createdAt, chat.updatedAt,
                       ChatOptions{chat.e2ee(), chat.lastSeq});
    QSet<QString> members;
    for (const RemoteMember &member : chat.members) {
        members.insert(member.userId);
        _putUser(member.user);
        _store->addMember(chat.id, member.userId, MemberOptions{member.role, member.lastReadSeq, member.lastDeliveredSeq});
    }
    // Members missing from the server's list are dropped here, which is how somebody leaving a
    // chat reaches the cache.
    _store->retainMembers(chat.id, members);
}

void OnlineRepository::_ingestChat(const Json &chat)
{
    // Parsed before the transaction opens: a malformed chat throws before anything is written.
    const RemoteChat remote = readRemoteChat(chat);
    _db->tx([&] { _storeChat(remote); });
}

QCoro::Task<QList<RemoteChat>> OnlineRepository::_syncChatList()
{
    const Self self(this);
    const Json answer = co_await _api->get(QStringLiteral("/api/v1/chats"));
    if (!self)
        throw StateError(QStringLiteral("disposed"));
    // The whole list is read before the first write. One malformed chat makes the sync fail,
    // rather than being left out and then deleted below as no longer listed.
    QList<RemoteChat> chats;
    for (const Json &chat : json::reqArray(answer, "chats"))
        chats << readRemoteChat(chat);
    _db->tx([&] {
        QSet<QString> listed;
        for (const RemoteChat &chat : chats) {
            _storeChat(chat);
            listed.insert(chat.id);
        }
        const QString me = meId();
        // listChats is asked for each archived state separately, and both have to be gone through,
        // or an archived chat the server no longer lists would stay. An empty answer removes all
        // of them.
        for (const bool archived : {false, true}) {
            for (const Chat &stored : _store->listChats(me, archived)) {
                if (!listed.contains(stored.id))
                    _store->deleteChat(stored.id);
            }
        }
    });
    co_return chats;
}

QCoro::Task<void> OnlineRepository::_syncChats()
{
    const Self self(this);
    // Listing, storing and pruning run as one chain task: a chat that a pushed event adds while
    // the list is on its way is applied after this snapshot, never pruned by it.
    const auto syncChatList = [this] { return _syncChatList(); };
    const QList<RemoteChat> chats = co_await _locked(syncChatList);
    for (const RemoteChat &chat : chats) {
        if (!_live(self))
            co_return;
        // Chats whose newest stored message is up to date cost no request: with 120 stored and 120
        // on the server nothing is fetched, with 121 on the server one page is. The pages are
        // loaded outside the chain task above because _fetchPage queues its own ingest on the
        // chain.
        if (_store->maxSeq(chat.id) < chat.lastSeq)
            co_await _fetchPage(chat.id, std::nullopt);
    }
}

// Loads up to 50 messages, the latest ones or those before beforeSeq. The request runs off the
// chain and just the storing takes a turn on it, so a slow answer does not hold up other work
// there. The raw messages are returned, including ones the ingest skipped.
QCoro::Task<QList<Json>> OnlineRepository::_fetchPage(QString chatId, std::optional<int64_t> beforeSeq)
{
    const Self self(this);
    ApiClient::Query query{{QStringLiteral("limit"), QStringLiteral("50")}};
    if (beforeSeq)
        query.append({QStringLiteral("before_seq"), QString::number(*beforeSeq)});
    const Json answer = co_await _api->get(chatPath(chatId) + QStringLiteral("/messages"), query);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    QList<Json> messages;
    for (const Json &message : json::reqArray(answer, "messages"))
        messages << message;
    QCoro::Task<void> ingest = _locked([this, messages] { return _ingestPage(messages); });
    co_await std::move(ingest);
    if (!_live(self))
        throw StateError(QStringLiteral("disposed"));
    _emit(MessagesChanged{chatId});
    co_return messages;
}

QCoro::Task<void> OnlineRepository::_ingestPage(QList<Json> newestFirst)
{
    const Self self(this);
    // The chats are fetched first, so that the page's writes can share one transaction.
    QList<RemoteMessage> oldestFirst;
    // A page is mostly one chat: it is looked up once, not for every message. A chat that could
    // not be fetched is asked again for its next message.
    QSet<QString> present;
    // Walks the page backwards to get the oldest message first. The index is signed, so an empty
    // page starts at -1 and the loop does not run.
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        // One malformed message does not keep the rest of the page out.
        std::optional<RemoteMessage> message;
        try {
            message = readRemoteMessage(newestFirst.at(i));
        } catch (...) {
            continue;
        }
        if (!present.contains(message->chatId)) {
            const bool stored = co_await _ensureChat(message->chatId);
            if (!self)
                co_return;
            if (!stored)
                continue;
            present.insert(message->chatId);
        }
        oldestFirst << std::move(*message);
    }
    const std::vector<std::optional<MessageIngest::Outcome>> outcomes = _ingestion().page(oldestFirst);
    // Outcomes are matched to messages by position, which is why skipped messages are not added to
    // oldestFirst at all. Messages that were not new cause no receipt.
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i] && outcomes[i]->fresh)
            _scheduleDelivered(oldestFirst.at(qsizetype(i)).chatId);
    }
}

// Answers from the cache and asks the server just when older history was requested, the cache ran
// short and the connection is up. Once there is a local page, errors from the server or the second
// read give back that page instead of an exception.
QCoro::Task<QList<Message>> OnlineRepository::loadMessages(QString chatId, int limit, std::optional<int64_t> beforeSeq)
{
    const Self self(this);
    const QList<Message> page = co_await _reader->listMessages(*_store, chatId, meId(), beforeSeq, limit);
    if (!_live(self))
        co_return page;
    if (!beforeSeq || page.size() >= limit || _connection != ConnectionStatus::online)
        co_return page;
    // The server is asked from the oldest message at hand. With beforeSeq 200, limit 50 and 180 to
    // 199 cached, the anchor is 180; afterwards the cache is read again from 200 to give one
    // joined page. At an anchor of 1 there is nothing older.
    const int64_t anchor = page.isEmpty() ? *beforeSeq : page.first().seq;
    if (anchor <= 1)
        co_return page;
    try {
        co_await _fetchPage(chatId, anchor);
    } catch (...) {
        co_return page;
    }
    if (!_live(self))
        co_return page;
    try {
        co_return co_await _reader->listMessages(*_store, chatId, meId(), beforeSeq, limit);
    } catch (...) {
        co_return page;
    }
}

// True when the chat is stored with this account as a member, fetching it first if needed. Failure
// is reported as false, so callers skip the message instead of failing.
QCoro::Task<bool> OnlineRepository::_ensureChat(QString chatId)
{
    const Self self(this);
    if (_store->isMember(chatId, meId()))
        co_return true;
    try {
        const Json chat = co_await _api->get(chatPath(chatId));
        if (!self)
            co_return false;
        _ingestChat(chat);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

MessageIngest OnlineRepository::_ingestion() const
{
    return MessageIngest(*_db, *_store, *_e2ee, meId(), _account.deviceNumber());
}

// The way in for a single message. It returns the message when it was new and notify is set; a
// duplicate, an unknown chat or notify being off gives none. A malformed object throws to the
// caller.
QCoro::Task<std::optional<Message>> OnlineRepository::_ingestMessage(Json object, bool notify)
{
    const Self self(this);
    const RemoteMessage m = readRemoteMessage(object);
    const bool stored = co_await _ensureChat(m.chatId);
    if (!self || !stored)
        co_return std::nullopt;
    if (!_ingestion().one(m).fresh)
        co_return std::nullopt;
    // The receipt is due for a new message even when the caller wants no notification.
    _scheduleDelivered(m.chatId);
    if (!notify)
        co_return std::nullopt;
    co_return _store->getMessage(m.id, meId());
}

void OnlineRepository::_scheduleDelivered(const QString &chatId)
{
    if (_disposed)
        return;
    std::unique_ptr<QTimer> &timer = _deliveredTimers[chatId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        connect(timer.get(), &QTimer::timeout, this, [this, chatId] {
            if (!_disposed)
                detach(_sendDelivered(chatId));
        });
    }
    // Starting a running QTimer again resets it, so a burst of messages in one chat ends in one
    // receipt, sent when the chat has been quiet for the delay.
    timer->start(_options.deliveredDelay);
}

QCoro::Task<void> OnlineRepository::_sendDelivered(QString chatId)
{
    Json body = Json::object();
    // Read when the receipt goes out and not when it was scheduled, so one number covers
    // everything that arrived in between.
    body["delivered_seq"] = _store->maxSeq(chatId);
    try {
        QCoro::Task<Json> request = _api->post(chatPath(chatId) + QStringLiteral("/receipts"), body);
        co_await std::move(request);
    } catch (...) {
    }
}

// Marks everything stored in the chat as read. With 42 as the newest and 40 read, both receipts
// move to 42; a further call without new messages returns early and sends nothing.
QCoro::Task<void> OnlineRepository::markRead(QString chatId)
{
    const QString me = meId();
    const int64_t top = _store->maxSeq(chatId);
    const auto chat = _store->getChat(chatId, me);
    const auto member = chat ? chat->member(me) : std::nullopt;
    if (!member || member->lastReadSeq >= top)
        co_return;
    // The local change and its event come before the request, so the chat list does not wait for
    // the network.
    _store->setReceipt(chatId, me, top, top);
    _emit(ChatsChanged{});
    Json body = Json::object();
    // With read receipts off the server learns just that the messages arrived; the local read mark
    // is set either way.
    if (readReceipts)
        body["read_seq"] = top;
    body["delivered_seq"] = top;
    try {
        QCoro::Task<Json> request = _api->post(chatPath(chatId) + QStringLiteral("/receipts"), body);
        co_await std::move(request);
    } catch (...) {
    }
}
