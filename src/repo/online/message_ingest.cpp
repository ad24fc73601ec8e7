// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/message_ingest.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/time.h"
#include "crypto/e2ee.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "repo/online/e2e_payload.h"
#include "repo/online/remote_objects.h"

#include <QSet>

namespace {

// A missing or NULL column gives nullopt; toLongLong() alone would turn it into 0, which reads as
// a real time.
std::optional<int64_t> storedMs(const QVariantMap &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

} // namespace

MessageIngest::MessageIngest(AppDatabase &db, ChatStore &store, E2ee &e2ee, QString me, int64_t myDevice)
    : _db(db), _store(store), _e2ee(e2ee), _me(std::move(me)), _myDevice(myDevice)
{
}

MessageIngest::Outcome MessageIngest::one(const RemoteMessage &message)
{
    return _db.tx([&] {
        ChatActivity activity;
        const Outcome outcome = store(message, activity);
        touch(activity);
        return outcome;
    });
}

std::vector<std::optional<MessageIngest::Outcome>> MessageIngest::page(const QList<RemoteMessage> &oldestFirst)
{
    // A bad message in a page is rare: the page goes in whole, and only when something in it
    // fails is it written again with a savepoint per message, which costs a statement journal.
    try {
        return pageAtOnce(oldestFirst);
    } catch (...) {
    }
    // Outcomes of the first try are discarded with it, so the second pass starts again from the
    // first message. Errors outside a single message, such as one from touch(), still reach the
    // caller.
    return pageOneByOne(oldestFirst);
}

std::vector<std::optional<MessageIngest::Outcome>> MessageIngest::pageAtOnce(const QList<RemoteMessage> &oldestFirst)
{
    return _db.tx([&] {
        std::vector<std::optional<Outcome>> outcomes;
        outcomes.reserve(size_t(oldestFirst.size()));
        ChatActivity activity;
        for (const RemoteMessage &message : oldestFirst)
            outcomes.emplace_back(store(message, activity));
        touch(activity);
        return outcomes;
    });
}

std::vector<std::optional<MessageIngest::Outcome>> MessageIngest::pageOneByOne(const QList<RemoteMessage> &oldestFirst)
{
    return _db.tx([&] {
        std::vector<std::optional<Outcome>> outcomes;
        outcomes.reserve(size_t(oldestFirst.size()));
        ChatActivity activity;
        for (const RemoteMessage &message : oldestFirst) {
            // Activity is gathered per message and merged below, so a message that is rolled back
            // cannot move its chat on.
            ChatActivity own;
            _db.cached("SAVEPOINT ingest").run();
            try {
                outcomes.emplace_back(store(message, own));
            } catch (...) {
                // ROLLBACK TO undoes the writes but leaves the savepoint open, which is why the
                // RELEASE below runs on both paths.
                _db.exec("ROLLBACK TO ingest");
                // The empty entry keeps outcomes at the same index as their messages.
                outcomes.emplace_back(std::nullopt);
                own.clear();
            }
            _db.cached("RELEASE ingest").run();
            for (auto it = own.cbegin(); it != own.cend(); ++it)
                raise(activity, it.key(), it->ms, it->seq);
        }
        touch(activity);
        return outcomes;
    });
}

// The two maxima are independent and may come from different messages: (ms 1000, seq 7) followed
// by (ms 900, seq 8) gives (1000, 8). The minimum defaults let the first message of a chat win.
void MessageIngest::raise(ChatActivity &activity, const QString &chatId, int64_t ms, int64_t seq)
{
    Activity &chat = activity[chatId];
    chat.ms = std::max(chat.ms, ms);
    chat.seq = std::max(chat.seq, seq);
}

void MessageIngest::touch(const ChatActivity &activity)
{
    for (auto it = activity.cbegin(); it != activity.cend(); ++it)
        _store.touchChat(it.key(), timeutil::fromMs(it->ms), it->seq);
}

// Takes one of three paths: a deletion, a light update of a row whose content stands, or a full
// write. Each ends by raising the chat's activity, and the caller must pass that to touch() within
// the same transaction.
MessageIngest::Outcome MessageIngest::store(const RemoteMessage &m, ChatActivity &activity)
{
    // Each use of a local time looks the zone up again; the store needs only the instant.
    const QDateTime createdAt = m.createdAt.toUTC();
    const auto moveChatOn = [&] { raise(activity, m.chatId, timeutil::toMs(createdAt), m.seq); };
    const std::optional<QVariantMap> row = _store.messageRow(m.id);

    if (m.deleted) {
        // A deletion of a message never seen here still gets a row, with no text and the deleted
        // flag set, so its place in the chat's sequence is known.
        if (!row) {
            Message tombstone;
            tombstone.id = m.id;
            tombstone.chatId = m.chatId;
            tombstone.seq = m.seq;
            tombstone.senderId = m.senderId;
            tombstone.kind = QStringLiteral("text");
            tombstone.createdAt = createdAt;
            tombstone.deleted = true;
            tombstone.status = MessageStatus::sent;
            _store.insertMessage(tombstone);
        } else {
            _store.markDeleted(m.id);
        }
        moveChatOn();
        return {};
    }

    const std::optional<int64_t> storedEdit = row ? storedMs(*row, "edited_at") : std::nullopt;
    // Equal means both edit times absent or both the same millisecond: stored 5000 against
    // incoming 5000 matches, against 6000 or none it does not.
    const bool sameEdit = m.editedAt ? storedEdit && *storedEdit == timeutil::toMs(*m.editedAt) : !storedEdit;
    // A row whose decryption failed never counts as unchanged, so a message from elsewhere is
    // tried again when it comes back.
    const bool unchanged = row && row->value(QStringLiteral("decrypt_failed")).toLongLong() == 0 && sameEdit;
    const bool mine = m.senderId == _me && m.senderDeviceNumber == _myDevice;
    // An encrypted message sent from this very device is not rebuilt once it has a row, even after
    // an edit: without an envelope to open, the write below would replace its readable text with a
    // decryption failure.
    const bool rebuild = !row || (!unchanged && (!m.encrypted || !mine));
    if (!rebuild) {
        // A row still at seq 0 or status 0 takes the server's seq and becomes sent; other rows
        // keep the status they have.
        if (row->value(QStringLiteral("seq")).toLongLong() == 0 || row->value(QStringLiteral("status")).toLongLong() == 0)
            _store.setStatus(m.id, MessageStatus::sent, m.seq);
        _store.setPinned(m.id, m.pinned);
        _store.replaceReactions(m.id, m.reactions);
        moveChatOn();
        return {};
    }

    Message message;
    message.id = m.id;
    message.chatId = m.chatId;
    message.seq = m.seq;
    message.senderId = m.senderId;
    message.kind = m.kind;
    message.createdAt = createdAt;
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
        // Bad base64 and a failed decryption end the same way: the message is stored and marked,
        // not dropped. Other exceptions pass through and undo the message.
        if (const auto ciphertext = text::fromBase64Strict(m.envelope->ciphertext)) {
            try {
                plaintext = _e2ee.decrypt(m.senderId, static_cast<int32_t>(m.senderDeviceNumber), m.envelope->type,
                                          *ciphertext);
            } catch (const DecryptionException &) {
            }
        }
        if (!plaintext) {
            message.decryptFailed = true;
        } else {
            const E2ePayload payload = readE2ePayload(*plaintext);
            message.text = payload.text;
            // Links inside the encrypted payload win over those on the outer message, which remain
            // only where the payload has none.
            if (payload.replyTo)
                message.replyToId = payload.replyTo;
            if (payload.fwd)
                message.forwardedFromId = payload.fwd;
            attachments = payload.attachments;
        }
    }
    _store.insertMessage(message);
    // A message that was not stored has no attachments or reactions yet.
    QSet<QString> storedRemote;
    const QList<Attachment> stored = row && !attachments.isEmpty() ? _store.attachmentsOf(message.id) : QList<Attachment>();
    for (const Attachment &a : stored) {
        if (a.remoteId)
            storedRemote.insert(*a.remoteId);
    }
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        Attachment attachment = attachments.at(i);
        attachment.messageId = message.id;
        // Prevents duplicates on a rewrite: with A stored and A, B incoming, only B is inserted,
        // at position 1. An attachment without a remoteId has nothing to compare and is inserted.
        if (!attachment.remoteId || !storedRemote.contains(*attachment.remoteId))
            _store.insertAttachment(attachment, static_cast<int>(i));
    }
    // An existing row needs the call even with an empty list, so that reactions removed on the
    // server disappear here too.
    if (row || !message.reactions.isEmpty())
        _store.replaceReactions(message.id, message.reactions);
    moveChatOn();
    // A message that could not be decrypted still counts as fresh; one from another device of the
    // same account does not.
    return {.fresh = !row && m.senderId != _me};
}
