// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/errors.h"
#include "core/time.h"
#include "data/chat_store_sql.h"
#include "data/database.h"

std::optional<Chat> ChatStore::getChat(const QString &chatId, const QString &viewer)
{
    std::optional<ChatListRow> row = _chatListRow(chatId, viewer);
    if (!row)
        return std::nullopt;
    return std::move(row->chat);
}

QList<Chat> ChatStore::listChats(const QString &viewer, bool archived)
{
    const ChatListCache::Source source{
        .all = [this, &viewer] { return _chatListRows(viewer); },
        .one = [this, &viewer](const QString &chatId) { return _chatListRow(chatId, viewer); },
    };
    return _chatList.list(_db, viewer, archived, source);
}

std::optional<uint64_t> ChatStore::chatListWholeReadNeeded(const QString &viewer)
{
    return _chatList.wholeReadNeeded(_db, viewer);
}

std::shared_ptr<ChatListCache::ViewerList> ChatStore::adoptChatList(const QString &viewer,
                                                                    std::shared_ptr<ChatListCache::ViewerList> list,
                                                                    uint64_t serial)
{
    return _chatList.adopt(viewer, std::move(list), serial);
}

QList<Chat> ChatStore::keptChatList(const QString &viewer, bool archived)
{
    return _chatList.kept(viewer, archived);
}

std::optional<ChatListRow> ChatStore::_chatListRow(const QString &chatId, const QString &viewer,
                                                   std::optional<QList<ChatMember>> members)
{
    Statement row = _db.cached(VARNEL_CHAT_SELECT "WHERE c.id = ?2");
    row.bind(viewer, chatId);
    if (!row.next())
        return std::nullopt;
    return _listed(row, viewer, members ? std::move(*members) : _members(chatId));
}

ChatListRow ChatStore::_listed(const Statement &row, const QString &viewer, QList<ChatMember> members)
{
    const int keys = row.columnCount() - kChatListKeys;
    return ChatListRow{
        .chat = _chat(row, viewer, std::move(members)),
        .archived = row.int64(keys) == 1,
        .pinned = row.int64(keys + 1) == 1,
        .activity = row.int64(keys + 2),
        .rowid = row.int64(keys + 3),
    };
}

void ChatStore::upsertChat(const QString &chatId, ChatType type, const QString &title, const QString &createdBy,
                           const QDateTime &createdAt, const QDateTime &updatedAt, const ChatOptions &options)
{
    _db.cached("INSERT INTO chats (id, type, title, created_by, created_at, updated_at, last_seq, e2ee) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
               "title = excluded.title, e2ee = excluded.e2ee, "
               "updated_at = max(chats.updated_at, excluded.updated_at), "
               "last_seq = max(chats.last_seq, excluded.last_seq)")
        .bind(chatId, chatTypeName(type), title, createdBy, timeutil::toMs(createdAt), timeutil::toMs(updatedAt),
              options.lastSeq.value_or(0), options.e2ee)
        .run();
}

void ChatStore::touchChat(const QString &chatId, const QDateTime &time, int64_t seq)
{
    _db.cached("UPDATE chats SET updated_at = max(updated_at, ?), last_seq = max(last_seq, ?) WHERE id = ?")
        .bind(timeutil::toMs(time), seq, chatId)
        .run();
}

int64_t ChatStore::nextSeq(const QString &chatId)
{
    _db.cached("UPDATE chats SET last_seq = last_seq + 1 WHERE id = ?").bind(chatId).run();
    Statement row = _db.cached("SELECT last_seq FROM chats WHERE id = ?");
    row.bind(chatId);
    if (!row.next())
        throw StateError(QStringLiteral("no such chat"));
    return row.int64(0);
}

int64_t ChatStore::maxSeq(const QString &chatId)
{
    Statement row = _db.cached("SELECT COALESCE(max(seq), 0) FROM messages WHERE chat_id = ?");
    row.bind(chatId);
    row.next();
    return row.int64(0);
}

void ChatStore::setChatTitle(const QString &chatId, const QString &title)
{
    _db.cached("UPDATE chats SET title = ? WHERE id = ?").bind(title, chatId).run();
}

void ChatStore::deleteChat(const QString &chatId)
{
    _db.cached("DELETE FROM chats WHERE id = ?").bind(chatId).run();
}

std::optional<QString> ChatStore::directChatWith(const QString &userA, const QString &userB)
{
    // With equal ids any two-member chat of that user would qualify.
    if (userA == userB)
        return std::nullopt;
    Statement row = _db.cached(
        "SELECT c.id FROM chats c WHERE c.type = 'direct' "
        "AND EXISTS (SELECT 1 FROM chat_members a WHERE a.chat_id = c.id AND a.user_id = ?1) "
        "AND EXISTS (SELECT 1 FROM chat_members b WHERE b.chat_id = c.id AND b.user_id = ?2) "
        "AND (SELECT count(*) FROM chat_members n WHERE n.chat_id = c.id) = 2 LIMIT 1");
    row.bind(userA, userB);
    if (!row.next())
        return std::nullopt;
    return row.text(0);
}

int64_t ChatStore::totalUnread(const QString &viewer)
{
    Statement row = _db.cached(
        "SELECT count(*) FROM messages m JOIN chat_members cm ON cm.chat_id = m.chat_id AND cm.user_id = ?1 "
        "LEFT JOIN chat_prefs p ON p.chat_id = m.chat_id AND p.owner_id = ?1 "
        "WHERE m.seq > cm.last_read_seq AND m.sender_id <> ?1 AND m.deleted = 0 "
        "AND COALESCE(p.muted, 0) <> 1 AND COALESCE(p.archived, 0) <> 1");
    row.bind(viewer);
    row.next();
    return row.int64(0);
}
