// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/errors.h"
#include "core/time.h"
#include "data/chat_store_sql.h"
#include "data/database.h"

namespace {

// Builds chats, members and messages from query rows read by position, so these enumerators must
// follow the order of the select lists. A chat's members have to be loaded before its messages,
// because the status on the viewer's own message is worked out from what the others have received
// and read. Both _chat and _message go through _messageRow, which finds the same columns at
// different offsets.
enum MessageColumn {
    kId, kChatId, kSeq, kSenderId, kKind, kText, kReplyTo, kForwardedFrom,
    kCreatedAt, kEditedAt, kDeleted, kPinned, kStatus, kEncrypted, kDecryptFailed, kMessageColumns,
};

// A whole message is embedded from kLastMessage on: that is 10 and a message has 15 columns, so
// kHasAttachments is 25. A column added to MessageColumn shifts the two flags after it.
enum ChatColumn {
    kChatIdCol, kType, kTitle, kE2ee, kPrefPinned, kPrefArchived, kPrefMuted, kDraft, kDraftAt, kUnread,
    kLastMessage, kHasAttachments = kLastMessage + kMessageColumns, kHasReactions,
};

// The status an author sees: raised from the other members' receipts.
MessageStatus authorStatus(const Message &m, MessageStatus stored, const QString &viewer,
                           const QList<ChatMember> &members)
{
    // Other people's messages, those without a positive seq, and statuses other than sent or
    // delivered keep what is stored.
    if (m.senderId != viewer || m.seq <= 0 || (stored != MessageStatus::sent && stored != MessageStatus::delivered))
        return stored;
    bool others = false;
    bool delivered = false;
    for (const ChatMember &member : members) {
        if (member.userId == viewer)
            continue;
        others = true;
        // One reader is enough: for seq 7, members who have read up to 5 and 7 give read.
        if (member.lastReadSeq >= m.seq)
            return MessageStatus::read;
        delivered = delivered || member.lastDeliveredSeq >= m.seq;
    }
    // A chat with no member but the viewer has nobody to wait for, so the message counts as read.
    if (!others)
        return MessageStatus::read;
    // Falls back to the stored status, so missing receipts never turn delivered into sent.
    return delivered ? MessageStatus::delivered : stored;
}

} // namespace

UserProfile chat_store_rows::unknownUser(const QString &userId)
{
    return UserProfile{.id = userId, .displayName = QStringLiteral("\u2026")};
}

// True only for a stored integer 1; NULL, 2 or the text "1" all read as false.
bool chat_store_rows::flag(const Statement &row, int column)
{
    const QVariant v = row.value(column);
    return v.typeId() == QMetaType::LongLong && v.toLongLong() == 1;
}

ChatStore::ChatStore(AppDatabase &db) : ChatStore(db, Clock::system()) { }

ChatStore::ChatStore(AppDatabase &db, const Clock &clock) : _db(db), _clock(clock) { }

int64_t ChatStore::_nowMs() const
{
    return _clock.nowMs();
}

// Takes six consecutive columns starting at `first`, in the order VARNEL_USER_COLUMNS must list
// them.
UserProfile ChatStore::_user(const Statement &row, int first) const
{
    return UserProfile{
        .id = row.text(first),
        .username = row.text(first + 1),
        .displayName = row.text(first + 2),
        .bio = row.text(first + 3),
        .avatarPath = row.optText(first + 4),
        .emojiStatus = row.text(first + 5),
    };
}

QList<ChatMember> ChatStore::_members(const QString &chatId)
{
    // The LEFT JOIN keeps a member whose user row is absent; column 4 is then NULL and a
    // placeholder user carrying the member's id stands in.
    Statement rows = _db.cached(
        "SELECT cm.user_id, cm.role, cm.last_read_seq, cm.last_delivered_seq, " VARNEL_USER_COLUMNS
        " FROM chat_members cm LEFT JOIN users u ON u.id = cm.user_id WHERE cm.chat_id = ? ORDER BY cm.rowid");
    rows.bind(chatId);
    QList<ChatMember> members;
    while (rows.next()) {
        const QString userId = rows.text(0);
        members.append(ChatMember{
            .userId = userId,
            .role = rows.text(1),
            .lastReadSeq = rows.int64(2),
            .lastDeliveredSeq = rows.int64(3),
            .user = rows.isNull(4) ? chat_store_rows::unknownUser(userId) : _user(rows, 4),
        });
    }
    return members;
}

Chat ChatStore::_chat(const Statement &row, const QString &viewer, QList<ChatMember> members)
{
    const std::optional<ChatType> type = chatTypeFromName(row.text(kType));
    if (!type)
        throw FormatError(QStringLiteral("unknown chat type"));
    std::optional<Message> last;
    // The message id is NULL when the chat has no last message, and the chat is then returned
    // without one.
    if (!row.isNull(kLastMessage + int(kId))) {
        last = _messageRow(row, kLastMessage, viewer, members);
        // The row's flags spare a chat list two further lookups for a message that has neither
        // attachments nor reactions.
        if (chat_store_rows::flag(row, kHasAttachments))
            last->attachments = attachmentsOf(last->id);
        if (chat_store_rows::flag(row, kHasReactions))
            last->reactions = reactionsOf(last->id);
    }
    // The members are moved out only here, after _messageRow has used them for the status.
    return Chat{
        .id = row.text(kChatIdCol),
        .type = *type,
        .title = row.text(kTitle),
        .pinned = chat_store_rows::flag(row, kPrefPinned),
        .archived = chat_store_rows::flag(row, kPrefArchived),
        .muted = chat_store_rows::flag(row, kPrefMuted),
        .unread = row.int64(kUnread),
        .lastMessage = std::move(last),
        .members = std::move(members),
        .draft = row.text(kDraft),
        .e2ee = chat_store_rows::flag(row, kE2ee),
    };
}

Message ChatStore::_message(const Statement &row, const QString &viewer, const QList<ChatMember> &members)
{
    Message m = _messageRow(row, 0, viewer, members);
    m.attachments = attachmentsOf(m.id);
    m.reactions = reactionsOf(m.id);
    return m;
}

// `first` is where the message starts in the row: the status is column 12 in a plain message row
// and 22 in a chat row. Attachments and reactions are left for the caller to fill in.
Message ChatStore::_messageRow(const Statement &row, int first, const QString &viewer,
                               const QList<ChatMember> &members)
{
    const std::optional<MessageStatus> stored = messageStatusFromPosition(row.int64(first + kStatus));
    if (!stored)
        throw FormatError(QStringLiteral("unknown message status"));
    Message m{
        .id = row.text(first + kId),
        .chatId = row.text(first + kChatId),
        .seq = row.int64(first + kSeq),
        .senderId = row.text(first + kSenderId),
        .kind = row.text(first + kKind),
        .text = row.optText(first + kText),
        .replyToId = row.optText(first + kReplyTo),
        .forwardedFromId = row.optText(first + kForwardedFrom),
        .createdAt = timeutil::fromMs(row.int64(first + kCreatedAt)),
        .editedAt = timeutil::fromMs(row.optInt64(first + kEditedAt)),
        .deleted = chat_store_rows::flag(row, first + kDeleted),
        .pinned = chat_store_rows::flag(row, first + kPinned),
        .status = *stored,
        .encrypted = chat_store_rows::flag(row, first + kEncrypted),
        .decryptFailed = chat_store_rows::flag(row, first + kDecryptFailed),
    };
    // Done last because authorStatus reads the sender and seq already set in m.
    m.status = authorStatus(m, *stored, viewer, members);
    return m;
}

QList<Message> ChatStore::_messages(Statement &rows, const QString &viewer, const QList<ChatMember> &members)
{
    QList<Message> out;
    while (rows.next())
        out.append(_message(rows, viewer, members));
    return out;
}
