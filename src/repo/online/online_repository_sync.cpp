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
#include "repo/online/api_client.h"
#include "repo/online/e2e_payload.h"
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

std::optional<int64_t> storedMs(const QVariantMap &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

} // namespace

void OnlineRepository::_putUser(const Json &user)
{
    const UserProfile profile = readRemoteUser(user);
    const std::optional<QString> avatarId = remoteAvatarId(user);
    _store->upsertUser(profile);
    if (avatarId == _store->avatarRemote(profile.id))
        return;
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
    detach(_avatarFetches.run(userId + u'/' + avatarId,
                              [this, userId, avatarId] { return _downloadAvatar(userId, avatarId); }));
}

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
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            co_return false;
        const auto user = _store->getUser(userId);
        const std::optional<QString> previous = user ? user->avatarPath : std::nullopt;
        _store->setRemoteAvatar(userId, avatarId, path);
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
    _store->retainMembers(chat.id, members);
}

void OnlineRepository::_ingestChat(const Json &chat)
{
    const RemoteChat remote = readRemoteChat(chat);
    _db->tx([&] { _storeChat(remote); });
}

QCoro::Task<QList<RemoteChat>> OnlineRepository::_syncChatList()
{
    const Self self(this);
    const Json answer = co_await _api->get(QStringLiteral("/api/v1/chats"));
    if (!self)
        throw StateError(QStringLiteral("disposed"));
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
    const QList<RemoteChat> chats = co_await _locked([this] { return _syncChatList(); });
    for (const RemoteChat &chat : chats) {
        if (!_live(self))
            co_return;
        if (_store->maxSeq(chat.id) < chat.lastSeq)
            co_await _fetchPage(chat.id, std::nullopt);
    }
}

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
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
        // One malformed message does not keep the rest of the page out.
        try {
            co_await _ingestMessage(newestFirst.at(i), false);
        } catch (...) {
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<QList<Message>> OnlineRepository::loadMessages(QString chatId, int limit, std::optional<int64_t> beforeSeq)
{
    const Self self(this);
    const QList<Message> page = _store->listMessages(chatId, meId(), beforeSeq, limit);
    if (!beforeSeq || page.size() >= limit || _connection != ConnectionStatus::online)
        co_return page;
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
        co_return _store->listMessages(chatId, meId(), beforeSeq, limit);
    } catch (...) {
        co_return page;
    }
}

QCoro::Task<std::optional<Message>> OnlineRepository::_ingestMessage(Json object, bool notify)
{
    const Self self(this);
    const RemoteMessage m = readRemoteMessage(object);
    const QString me = meId();
    if (!_store->isMember(m.chatId, me)) {
        try {
            const Json chat = co_await _api->get(chatPath(m.chatId));
            if (!self)
                co_return std::nullopt;
            _ingestChat(chat);
        } catch (...) {
            co_return std::nullopt;
        }
    }
    const std::optional<QVariantMap> row = _store->messageRow(m.id);

    if (m.deleted) {
        _db->tx([&] {
            if (!row) {
                Message tombstone;
                tombstone.id = m.id;
                tombstone.chatId = m.chatId;
                tombstone.seq = m.seq;
                tombstone.senderId = m.senderId;
                tombstone.kind = QStringLiteral("text");
                tombstone.createdAt = m.createdAt;
                tombstone.deleted = true;
                tombstone.status = MessageStatus::sent;
                _store->insertMessage(tombstone);
            } else {
                _store->markDeleted(m.id);
            }
            _store->touchChat(m.chatId, m.createdAt, m.seq);
        });
        co_return std::nullopt;
    }

    const std::optional<int64_t> editedMs = m.editedAt ? std::optional(timeutil::toMs(*m.editedAt)) : std::nullopt;
    const bool unchanged = row && row->value(QStringLiteral("decrypt_failed")).toLongLong() == 0
                           && storedMs(*row, "edited_at") == editedMs;
    const bool mine = m.senderId == me && m.senderDeviceNumber == _account.deviceNumber();
    const bool rebuild = !row || (!unchanged && (!m.encrypted || !mine));
    if (!rebuild) {
        _db->tx([&] {
            if (row->value(QStringLiteral("seq")).toLongLong() == 0 || row->value(QStringLiteral("status")).toLongLong() == 0)
                _store->setStatus(m.id, MessageStatus::sent, m.seq);
            _store->setPinned(m.id, m.pinned);
            _store->replaceReactions(m.id, m.reactions);
            _store->touchChat(m.chatId, m.createdAt, m.seq);
        });
        co_return std::nullopt;
    }

    Message message;
    message.id = m.id;
    message.chatId = m.chatId;
    message.seq = m.seq;
    message.senderId = m.senderId;
    message.kind = m.kind;
    message.createdAt = m.createdAt;
    message.replyToId = m.replyToId;
    message.forwardedFromId = m.forwardedFromId;
    message.editedAt = m.editedAt;
    message.pinned = m.pinned;
    message.status = MessageStatus::sent;
    message.encrypted = m.encrypted;
    message.reactions = m.reactions;
    QList<Attachment> attachments;
    if (!m.encrypted) {
        message.text = m.body;
        attachments = m.attachments;
    } else if (!m.envelope) {
        message.decryptFailed = true;
    } else {
        std::optional<QByteArray> plaintext;
        if (const auto ciphertext = text::fromBase64Strict(m.envelope->ciphertext)) {
            try {
                plaintext = _e2ee->decrypt(m.senderId, static_cast<int32_t>(m.senderDeviceNumber), m.envelope->type,
                                           *ciphertext);
            } catch (const DecryptionException &) {
            }
        }
        if (!plaintext) {
            message.decryptFailed = true;
        } else {
            const E2ePayload payload = readE2ePayload(*plaintext);
            message.text = payload.text;
            if (payload.replyTo)
                message.replyToId = payload.replyTo;
            if (payload.fwd)
                message.forwardedFromId = payload.fwd;
            attachments = payload.attachments;
        }
    }
    _db->tx([&] {
        _store->insertMessage(message);
        QSet<QString> storedRemote;
        for (const Attachment &stored : _store->attachmentsOf(message.id)) {
            if (stored.remoteId)
                storedRemote.insert(*stored.remoteId);
        }
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            Attachment attachment = attachments.at(i);
            attachment.messageId = message.id;
            if (!attachment.remoteId || !storedRemote.contains(*attachment.remoteId))
                _store->insertAttachment(attachment, static_cast<int>(i));
        }
        _store->replaceReactions(message.id, message.reactions);
        _store->touchChat(message.chatId, message.createdAt, message.seq);
    });
    if (row || m.senderId == me)
        co_return std::nullopt;
    _scheduleDelivered(m.chatId);
    if (!notify)
        co_return std::nullopt;
    co_return _store->getMessage(m.id, me);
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
    timer->start(_options.deliveredDelay);
}

QCoro::Task<void> OnlineRepository::_sendDelivered(QString chatId)
{
    Json body = Json::object();
    body["delivered_seq"] = _store->maxSeq(chatId);
    try {
        QCoro::Task<Json> request = _api->post(chatPath(chatId) + QStringLiteral("/receipts"), body);
        co_await std::move(request);
    } catch (...) {
    }
}

QCoro::Task<void> OnlineRepository::markRead(QString chatId)
{
    const QString me = meId();
    const int64_t top = _store->maxSeq(chatId);
    const auto chat = _store->getChat(chatId, me);
    const auto member = chat ? chat->member(me) : std::nullopt;
    if (!member || member->lastReadSeq >= top)
        co_return;
    _store->setReceipt(chatId, me, top, top);
    _emit(ChatsChanged{});
    Json body = Json::object();
    if (readReceipts)
        body["read_seq"] = top;
    body["delivered_seq"] = top;
    try {
        QCoro::Task<Json> request = _api->post(chatPath(chatId) + QStringLiteral("/receipts"), body);
        co_await std::move(request);
    } catch (...) {
    }
}
