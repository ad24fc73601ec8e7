// SPDX-License-Identifier: GPL-3.0-or-later
// Sending: the outbox, its flush on the chain, and the per-device envelopes of encrypted chats.
#include "repo/online/online_repository.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "crypto/e2ee.h"
#include "crypto/signal_session_store.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/online/api_client.h"
#include "repo/online/e2e_payload.h"
#include "repo/online/net_errors.h"
#include "repo/online/outbox.h"
#include "repo/online/remote_devices.h"

#include <QSet>

using namespace std::chrono_literals;

namespace {

// The check uses a plain greater-than on the trimmed text: a length of 16000 passes and 16001 is
// refused. Surrounding blanks do not count towards it.
constexpr qsizetype kMaxTextLength = 16000;
// Rounds in _withEnvelopes. The first uses the stored device rows where there are some, the later
// two fetch every member's devices again; a third stale_devices answer ends in error_send_failed.
constexpr int kEnvelopeAttempts = 3;

QString messagesPath(const QString &chatId)
{
    return QStringLiteral("/api/v1/chats/") + paths::urlSegment(chatId) + QStringLiteral("/messages");
}

} // namespace

// Looks the chat up as seen by this account and turns a missing result into error_not_member.
// sendText uses it before queueing and _post again before posting, so a message whose chat is no
// longer found by then fails with that code.
Chat OnlineRepository::_requireChat(const QString &chatId)
{
    auto chat = _store->getChat(chatId, meId());
    if (!chat)
        throw RepositoryException(QStringLiteral("error_not_member"));
    return *chat;
}

// Nothing is posted here: the text is checked, stored as pending and queued, and the task ends
// without waiting for the server. Later trouble shows as the failed status and a RepoError event,
// not as an exception from this call.
QCoro::Task<void> OnlineRepository::sendText(QString chatId, QString text, std::optional<QString> replyToId)
{
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        throw RepositoryException(QStringLiteral("error_empty_message"));
    if (text::codePointLength(trimmed) > kMaxTextLength)
        throw RepositoryException(QStringLiteral("error_message_too_long"));
    const Chat chat = _requireChat(chatId);
    Message message;
    // The id is made on the client and sent along by _post, so a second post after a lost answer
    // carries the same id as the first.
    message.id = text::newUuid();
    message.chatId = chatId;
    message.senderId = meId();
    message.kind = QStringLiteral("text");
    message.createdAt = _now();
    message.text = trimmed;
    message.replyToId = replyToId;
    message.status = MessageStatus::pending;
    message.encrypted = chat.e2ee;
    _queueSend(message);
    co_return;
}

void OnlineRepository::_queueSend(const Message &message)
{
    // Message, attachments and outbox row are written in one transaction: a pending message
    // without its row would not be picked up by a flush, and a row without its message would be
    // dropped there.
    _db->tx([&] {
        _store->insertMessage(message);
        for (qsizetype i = 0; i < message.attachments.size(); ++i)
            _store->insertAttachment(message.attachments.at(i), static_cast<int>(i));
        outbox::put(*_db, message.id, message.chatId, timeutil::toMs(_now()));
    });
    _emit(MessagesChanged{message.chatId});
    _emit(ChatsChanged{});
    _scheduleFlush(0ms);
}

void OnlineRepository::_scheduleFlush(std::chrono::milliseconds delay)
{
    if (!_disposed)
        _flushTimer.start(delay);
}

// Ends a message's way through the outbox. Status and row change together, so a failed message is
// not posted again until retry() puts a new row in.
void OnlineRepository::_failMessage(const QString &messageId, const QString &chatId, const QString &code)
{
    _db->tx([&] {
        _store->setStatus(messageId, MessageStatus::failed);
        outbox::remove(*_db, messageId);
    });
    _emit(RepoError{code});
    _emit(MessagesChanged{chatId});
    _emit(ChatsChanged{});
}

// Posts the queued messages one after another, waiting for each answer before the next. Success
// and lasting errors take the row out and go on; a network error or a 401 stops the whole run and
// leaves this row and the following ones queued, so later messages do not overtake the one that is
// stuck.
QCoro::Task<void> OnlineRepository::_flushOutbox()
{
    const Self self(this);
    const QList<outbox::Row> rows = outbox::rows(*_db);
    for (const outbox::Row &row : rows) {
        // The list of rows was read before the first wait, so each message is loaded anew: it may
        // have changed while an earlier one was being posted.
        const std::optional<Message> message = _store->getMessage(row.messageId, meId());
        // Gone, or already made sent by the server's echo after a lost answer: nothing to post.
        if (!message || message->status != MessageStatus::pending || message->seq > 0) {
            outbox::remove(*_db, row.messageId);
            continue;
        }
        // The error is kept and examined after the try block, because success and failure alike
        // must first pass the check that the repository still exists.
        std::exception_ptr failure;
        int64_t seq = 0;
        try {
            const Json answer = co_await _post(*message);
            seq = json::reqInt(answer, "seq");
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            // Status, sequence number, chat position and outbox row change as one, so no stored
            // state shows a sent message that is still queued.
            _db->tx([&] {
                _store->setStatus(message->id, MessageStatus::sent, seq);
                _store->touchChat(row.chatId, message->createdAt, seq);
                outbox::remove(*_db, message->id);
            });
            _emit(MessagesChanged{row.chatId});
            _emit(ChatsChanged{});
            continue;
        }
        QString code = QStringLiteral("error_send_failed");
        try {
            std::rethrow_exception(failure);
        } catch (const NetworkException &) {
            // The message stays pending and its row stays in place; the next run starts again from
            // this one.
            _scheduleFlush(_options.flushRetry);
            co_return;
        } catch (const ApiException &e) {
            // A 401 concerns the session and not the message, so nothing is marked failed, and no
            // new run is scheduled from here.
            if (e.status() == 401)
                co_return;
            if (e.code() == u"too_large")
                code = QStringLiteral("error_file_too_large");
        } catch (const RepositoryException &e) {
            code = e.code();
        } catch (...) {
        }
        _failMessage(message->id, row.chatId, code);
    }
}

// Uploads what has no server id yet, then sends the body in one of two forms. In a plain chat the
// text, reply and forward ids are fields of the body; in an encrypted one they travel inside the
// sealed payload, and the body shows just the id, kind, attachment ids and envelopes.
QCoro::Task<Json> OnlineRepository::_post(Message message)
{
    const Self self(this);
    // The stored chat's flag at posting time decides, not the message's own.
    const bool encrypted = _requireChat(message.chatId).e2ee;
    // Collects the attachments as they are after upload. The encrypted payload is written from
    // this list rather than from message.attachments, whose entries may still lack their server
    // ids.
    QList<Attachment> attachments;
    Json ids = Json::array();
    for (const Attachment &attachment : message.attachments) {
        if (attachment.remoteId) {
            attachments << attachment;
        } else {
            attachments << co_await _upload(attachment, encrypted, message.chatId);
            if (!self)
                throw StateError(QStringLiteral("disposed"));
        }
        ids.push_back(json::fromQString(*attachments.last().remoteId));
    }
    Json body = Json::object();
    body["id"] = json::fromQString(message.id);
    body["kind"] = json::fromQString(message.kind);
    body["attachment_ids"] = ids;
    const QString path = messagesPath(message.chatId);
    if (!encrypted) {
        if (message.forwardedFromId)
            body["forwarded_from_id"] = json::fromQString(*message.forwardedFromId);
        if (message.text)
            body["body"] = json::fromQString(*message.text);
        if (message.replyToId)
            body["reply_to_id"] = json::fromQString(*message.replyToId);
        QCoro::Task<Json> request = _api->post(path, body);
        co_return co_await std::move(request);
    }
    body["encrypted"] = true;
    const QByteArray payload =
        writeE2ePayload({message.text, message.replyToId, message.forwardedFromId, attachments});
    // The closure may be called up to three times, so it fills a copy and leaves the shared body
    // without envelopes.
    SendWithEnvelopes send = [this, path, body](Json envelopes) {
        Json withEnvelopes = body;
        withEnvelopes["envelopes"] = std::move(envelopes);
        return _api->post(path, withEnvelopes);
    };
    QCoro::Task<Json> request = _withEnvelopes(message.chatId, payload, std::move(send));
    co_return co_await std::move(request);
}

// Seals the payload once per device and hands the envelopes to send, which decides on the request:
// _post creates a message with it, _applyEdit changes one. When the server answers stale_devices,
// the device list is corrected and everything is sealed again; other errors go straight to the
// caller.
QCoro::Task<Json> OnlineRepository::_withEnvelopes(QString chatId, QByteArray payload, SendWithEnvelopes send)
{
    const Self self(this);
    const QString me = meId();
    const QStringList recipients = _store->memberIds(chatId);
    // A chat whose sole member is this account has no peer whose keys could be missing, so
    // error_peer_no_keys must not apply to it.
    const bool hasPeer = std::any_of(recipients.begin(), recipients.end(), [&](const QString &id) { return id != me; });
    bool refreshAll = false;
    for (int attempt = 0; attempt < kEnvelopeAttempts; ++attempt) {
        for (const QString &userId : recipients) {
            // Users with stored devices cost no request in the first round. After a stale_devices
            // answer refreshAll is set and everybody is fetched.
            if (refreshAll || remote_devices::ofUser(*_db, userId).isEmpty()) {
                co_await _refreshDevices(userId);
                if (!self)
                    throw StateError(QStringLiteral("disposed"));
            }
        }
        const QList<remote_devices::Device> devices = remote_devices::ofUsers(*_db, recipients, _account.deviceId());
        const bool peerKeys = std::any_of(devices.begin(), devices.end(),
                                          [&](const remote_devices::Device &d) { return d.userId != me; });
        // Envelopes for one's own other devices alone would count as sent while no peer could read
        // the message, so this case is refused.
        if (hasPeer && !peerKeys)
            throw RepositoryException(QStringLiteral("error_peer_no_keys"));
        Json envelopes = Json::array();
        for (const remote_devices::Device &device : devices) {
            const auto number = static_cast<int32_t>(device.deviceNumber);
            // A device row can outlive its session; without a session there is nothing to encrypt
            // with, and the device is passed over.
            if (!_e2ee->sessionStore().containsSession({device.userId, number}))
                continue;
            const SealedEnvelope sealed = _e2ee->encrypt(device.userId, number, payload);
            Json envelope = Json::object();
            envelope["device_id"] = json::fromQString(device.deviceId);
            envelope["type"] = sealed.type;
            envelope["ciphertext"] = json::fromQString(text::toBase64(sealed.ciphertext));
            envelopes.push_back(std::move(envelope));
        }
        // Declared outside the try block so that the server's list survives the handler and is
        // used after the check on self.
        Json extra;
        try {
            co_return co_await send(std::move(envelopes));
        } catch (const ApiException &e) {
            if (e.code() != u"stale_devices")
                throw;
            extra = json::member(e.details(), "extra_devices");
        }
        if (!self)
            throw StateError(QStringLiteral("disposed"));
        // These are device ids the server no longer expects. Their sessions and rows go at once,
        // and the refresh in the next round brings in the ones that were missing.
        if (extra.is_array()) {
            for (const Json &id : extra) {
                if (id.is_string())
                    _forgetDevice(json::toQString(id));
            }
        }
        refreshAll = true;
    }
    throw RepositoryException(QStringLiteral("error_send_failed"));
}

// Brings the stored devices of one user in line with the server's key bundles: new ones get a
// session and a row, and rows the server no longer lists are forgotten.
QCoro::Task<void> OnlineRepository::_refreshDevices(QString userId)
{
    const Self self(this);
    const Json answer =
        co_await _api->get(QStringLiteral("/api/v1/users/") + paths::urlSegment(userId) + QStringLiteral("/keys"));
    if (!self)
        throw StateError(QStringLiteral("disposed"));
    const bool myself = userId == meId();
    QSet<QString> listed;
    for (const Json &bundle : json::reqArray(answer, "bundles")) {
        // A bundle that cannot be read or processed gets no row, and so no envelope.
        try {
            const QString deviceId = json::reqString(bundle, "device_id");
            const auto number = static_cast<int32_t>(json::reqInt(bundle, "device_number"));
            if (myself && deviceId == _account.deviceId())
                continue; // never a session with this very device
            // Noted before the key work: a device that is still listed keeps an earlier row and
            // session even when processing its bundle fails.
            listed.insert(deviceId);
            // An existing session is kept, since it carries the state of the conversation with
            // that device; the bundle serves just to start one.
            if (!_e2ee->sessionStore().containsSession({userId, number}))
                _e2ee->processBundle(userId, bundle);
            remote_devices::put(*_db, {deviceId, userId, number});
        } catch (...) {
        }
    }
    // Runs after all bundles are read. An answer with an empty list therefore forgets every stored
    // device of this user.
    for (const remote_devices::Device &device : remote_devices::ofUser(*_db, userId)) {
        if (!listed.contains(device.deviceId))
            _forgetDevice(device.deviceId);
    }
}

void OnlineRepository::_forgetDevice(const QString &deviceId)
{
    // The session is filed under user and device number, which are looked up in the row, so the
    // session has to go before the row does.
    if (const auto device = remote_devices::find(*_db, deviceId))
        _e2ee->deleteSession(device->userId, static_cast<int32_t>(device->deviceNumber));
    remote_devices::remove(*_db, deviceId);
}

// Acts on failed messages alone; a call for a pending or sent one does nothing, so a double tap
// does not queue it twice. The id stays the same, and attachments that already have a server id
// are not uploaded again by _post.
QCoro::Task<void> OnlineRepository::retry(QString messageId)
{
    const std::optional<Message> message = _store->getMessage(messageId, meId());
    if (!message || message->status != MessageStatus::failed)
        co_return;
    _db->tx([&] {
        _store->setStatus(messageId, MessageStatus::pending);
        outbox::put(*_db, messageId, message->chatId, timeutil::toMs(_now()));
    });
    _emit(MessagesChanged{message->chatId});
    _scheduleFlush(0ms);
}

// The checks here give a quick answer from the stored message. _applyEdit repeats the ones that
// can change while the edit waits for its turn on the chain.
QCoro::Task<void> OnlineRepository::editMessage(QString messageId, QString text)
{
    const std::optional<Message> message = _store->getMessage(messageId, meId());
    if (!message || message->deleted)
        throw RepositoryException(QStringLiteral("error_not_found"));
    if (message->senderId != meId())
        throw RepositoryException(QStringLiteral("error_forbidden"));
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        throw RepositoryException(QStringLiteral("error_empty_message"));
    const Self self(this);
    const QString chatId = message->chatId;
    QCoro::Task<void> edit = viaNet(_locked([this, messageId, trimmed] { return _applyEdit(messageId, trimmed); }));
    co_await std::move(edit);
    if (_live(self))
        _emit(MessagesChanged{chatId});
}

QCoro::Task<void> OnlineRepository::_applyEdit(QString messageId, QString text)
{
    const Self self(this);
    // Read on the chain: a flush before this turn may have posted the message and given its
    // attachments their server ids and keys, and a pushed event may have deleted it.
    const std::optional<Message> current = _store->getMessage(messageId, meId());
    // A pending or failed message is not known to be on the server, so there is nothing there to
    // change yet.
    if (!current || current->deleted || current->status == MessageStatus::pending
        || current->status == MessageStatus::failed)
        throw RepositoryException(QStringLiteral("error_not_found"));
    const Message &message = *current;
    const QString path = QStringLiteral("/api/v1/messages/") + paths::urlSegment(message.id);
    if (message.encrypted) {
        // The payload replaces the old one as a whole, so reply, forward and attachments are
        // written again along with the new text; leaving them out would drop them for the
        // recipients.
        const QByteArray payload =
            writeE2ePayload({text, message.replyToId, message.forwardedFromId, message.attachments});
        SendWithEnvelopes send = [this, path](Json envelopes) {
            Json body = Json::object();
            body["envelopes"] = std::move(envelopes);
            return _api->patch(path, body);
        };
        QCoro::Task<Json> request = _withEnvelopes(message.chatId, payload, std::move(send));
        co_await std::move(request);
    } else {
        Json body = Json::object();
        body["body"] = json::fromQString(text);
        co_await _api->patch(path, body);
    }
    // The local text changes after the server has accepted the edit; when the request throws, this
    // line is not reached and the old text stays.
    if (self)
        _store->updateText(message.id, text, _now());
}
