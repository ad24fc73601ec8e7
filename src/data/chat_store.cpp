// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/errors.h"
#include "core/time.h"
#include "data/chat_store_sql.h"
#include "data/database.h"

namespace {

enum MessageColumn {
    kId, kChatId, kSeq, kSenderId, kKind, kText, kReplyTo, kForwardedFrom,
    kCreatedAt, kEditedAt, kDeleted, kPinned, kStatus, kEncrypted, kDecryptFailed,
};

enum ChatColumn { kChatIdCol, kType, kTitle, kE2ee, kPrefPinned, kPrefArchived, kPrefMuted, kDraft, kDraftAt, kUnread };

// The status an author sees: raised from the other members' receipts.
MessageStatus authorStatus(const Message &m, MessageStatus stored, const QString &viewer,
                           const QList<ChatMember> &members)
{
    if (m.senderId != viewer || m.seq <= 0 || (stored != MessageStatus::sent && stored != MessageStatus::delivered))
        return stored;
    bool others = false;
    bool delivered = false;
    for (const ChatMember &member : members) {
        if (member.userId == viewer)
            continue;
        others = true;
        if (member.lastReadSeq >= m.seq)
            return MessageStatus::read;
        delivered = delivered || member.lastDeliveredSeq >= m.seq;
    }
    if (!others)
        return MessageStatus::read;
    return delivered ? MessageStatus::delivered : stored;
}

} // namespace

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
    Statement rows = _db.cached(
        "SELECT cm.user_id, cm.role, cm.last_read_seq, cm.last_delivered_seq, " VARNEL_USER_COLUMNS
        " FROM chat_members cm LEFT JOIN users u ON u.id = cm.user_id WHERE cm.chat_id = ? ORDER BY cm.rowid");
    rows.bind(chatId);
    QList<ChatMember> members;
    while (rows.next()) {
        const QString userId = rows.text(0);
        UserProfile user = rows.isNull(4) ? UserProfile{.id = userId, .displayName = QStringLiteral("\u2026")}
                                          : _user(rows, 4);
        members.append(ChatMember{
            .userId = userId,
            .role = rows.text(1),
            .lastReadSeq = rows.int64(2),
            .lastDeliveredSeq = rows.int64(3),
            .user = std::move(user),
        });
    }
    return members;
}

Chat ChatStore::_chat(const Statement &row, const QString &viewer)
{
    const QString chatId = row.text(kChatIdCol);
    const std::optional<ChatType> type = chatTypeFromName(row.text(kType));
    if (!type)
        throw FormatError(QStringLiteral("unknown chat type"));
    QList<ChatMember> members = _members(chatId);

    // The newest unsequenced message, else the highest sequenced one; asked apart so that each
    // query walks the (chat_id, seq) index rather than sorting the chat.
    std::optional<Message> last;
    Statement pending = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m INDEXED BY messages_chat_seq WHERE m.chat_id = ?1 AND "
                                   "m.seq = 0 AND " VARNEL_VISIBLE_TO("?2") " ORDER BY m.created_at DESC LIMIT 1");
    pending.bind(chatId, viewer);
    if (pending.next()) {
        last = _message(pending, viewer, members);
        pending.reset();
    } else {
        Statement sequenced = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m WHERE m.chat_id = ?1 "
                                         "AND m.seq <> 0 AND " VARNEL_VISIBLE_TO("?2")
                                         " ORDER BY m.seq DESC, m.created_at DESC LIMIT 1");
        sequenced.bind(chatId, viewer);
        if (sequenced.next())
            last = _message(sequenced, viewer, members);
    }

    return Chat{
        .id = chatId,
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
    const std::optional<MessageStatus> stored = messageStatusFromPosition(row.int64(kStatus));
    if (!stored)
        throw FormatError(QStringLiteral("unknown message status"));
    Message m{
        .id = row.text(kId),
        .chatId = row.text(kChatId),
        .seq = row.int64(kSeq),
        .senderId = row.text(kSenderId),
        .kind = row.text(kKind),
        .text = row.optText(kText),
        .replyToId = row.optText(kReplyTo),
        .forwardedFromId = row.optText(kForwardedFrom),
        .createdAt = timeutil::fromMs(row.int64(kCreatedAt)),
        .editedAt = timeutil::fromMs(row.optInt64(kEditedAt)),
        .deleted = chat_store_rows::flag(row, kDeleted),
        .pinned = chat_store_rows::flag(row, kPinned),
        .status = *stored,
        .encrypted = chat_store_rows::flag(row, kEncrypted),
        .decryptFailed = chat_store_rows::flag(row, kDecryptFailed),
    };
    m.status = authorStatus(m, *stored, viewer, members);
    m.attachments = attachmentsOf(m.id);
    m.reactions = reactionsOf(m.id);
    return m;
}

QList<Message> ChatStore::_messages(Statement &rows, const QString &viewer, const QList<ChatMember> &members)
{
    QList<Message> out;
    while (rows.next())
        out.append(_message(rows, viewer, members));
    return out;
}
