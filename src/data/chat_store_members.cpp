// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/text.h"
#include "data/database.h"

// Stores who belongs to a chat with their receipt marks, each viewer's preferences for a chat, and
// unsent drafts. Within a member row the two marks only rise, because addMember and setReceipt
// both take the larger of the stored and the given value. setReceipt needs the row that addMember
// makes and changes nothing without it, while setPrefs creates its own row first. retainMembers
// prunes through memberIds and removeMember, and saveDraft reads draft first to tell whether
// anything changed.
void ChatStore::addMember(const QString &chatId, const QString &userId, const MemberOptions &options)
{
    // An update must keep the row (and so its place in the member order): never REPLACE.
    _db.cached("INSERT INTO chat_members (chat_id, user_id, role, last_read_seq, last_delivered_seq) "
               "VALUES (?, ?, ?, ?, ?) ON CONFLICT (chat_id, user_id) DO UPDATE SET role = excluded.role, "
               "last_read_seq = max(chat_members.last_read_seq, excluded.last_read_seq), "
               "last_delivered_seq = max(chat_members.last_delivered_seq, excluded.last_delivered_seq)")
        .bind(chatId, userId, options.role, options.lastReadSeq, options.lastDeliveredSeq)
        .run();
}

void ChatStore::removeMember(const QString &chatId, const QString &userId)
{
    _db.cached("DELETE FROM chat_members WHERE chat_id = ? AND user_id = ?").bind(chatId, userId).run();
}

// Only removes: with members a, b, c and userIds {a, d}, b and c go and d is not added. An empty
// set removes the whole membership.
void ChatStore::retainMembers(const QString &chatId, const QSet<QString> &userIds)
{
    for (const QString &member : memberIds(chatId)) {
        if (!userIds.contains(member))
            removeMember(chatId, member);
    }
}

QStringList ChatStore::memberIds(const QString &chatId)
{
    Statement rows = _db.cached("SELECT user_id FROM chat_members WHERE chat_id = ?");
    rows.bind(chatId);
    QStringList out;
    while (rows.next())
        out.append(rows.text(0));
    return out;
}

bool ChatStore::isMember(const QString &chatId, const QString &userId)
{
    Statement row = _db.cached("SELECT 1 FROM chat_members WHERE chat_id = ? AND user_id = ?");
    row.bind(chatId, userId);
    return row.next();
}

void ChatStore::setReceipt(const QString &chatId, const QString &userId, int64_t deliveredSeq,
                           std::optional<int64_t> readSeq)
{
    // Reading implies delivery, so the read mark also feeds last_delivered_seq: delivered 5 with
    // read 8 stores 8 in both when the old marks are lower. An absent read mark becomes 0, which
    // cannot lower a positive stored mark.
    const int64_t read = readSeq.value_or(0);
    _db.cached("UPDATE chat_members SET last_read_seq = max(last_read_seq, ?1), "
               "last_delivered_seq = max(last_delivered_seq, ?2, ?1) WHERE chat_id = ?3 AND user_id = ?4")
        .bind(read, deliveredSeq, chatId, userId)
        .run();
}

void ChatStore::setPrefs(const QString &owner, const QString &chatId, const PrefsChange &change)
{
    // The updates below match nothing without a row, so one with default values is made first.
    _db.cached("INSERT INTO chat_prefs (owner_id, chat_id) VALUES (?, ?) ON CONFLICT DO NOTHING")
        .bind(owner, chatId)
        .run();
    if (change.pinned)
        _db.cached("UPDATE chat_prefs SET pinned = ? WHERE owner_id = ? AND chat_id = ?")
            .bind(*change.pinned, owner, chatId)
            .run();
    if (change.archived)
        _db.cached("UPDATE chat_prefs SET archived = ? WHERE owner_id = ? AND chat_id = ?")
            .bind(*change.archived, owner, chatId)
            .run();
    if (change.muted)
        _db.cached("UPDATE chat_prefs SET muted = ? WHERE owner_id = ? AND chat_id = ?")
            .bind(*change.muted, owner, chatId)
            .run();
}

QString ChatStore::draft(const QString &owner, const QString &chatId)
{
    Statement row = _db.cached("SELECT text FROM drafts WHERE owner_id = ? AND chat_id = ?");
    row.bind(owner, chatId);
    return row.next() ? row.text(0) : QStringLiteral("");
}

bool ChatStore::saveDraft(const QString &owner, const QString &chatId, const QString &text)
{
    const QString current = draft(owner, chatId);
    if (!text::trimmed(text).isEmpty()) {
        // Skipping unchanged text keeps updated_at, which counts as activity in the chat list's
        // keys.
        if (text == current)
            return false;
        _db.cached("INSERT INTO drafts (owner_id, chat_id, text, updated_at) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT (owner_id, chat_id) DO UPDATE SET text = excluded.text, updated_at = excluded.updated_at")
            .bind(owner, chatId, text, _nowMs())
            .run();
        return true;
    }
    // Blank text means no draft; true is returned only when there was one to delete.
    if (current.isEmpty())
        return false;
    _db.cached("DELETE FROM drafts WHERE owner_id = ? AND chat_id = ?").bind(owner, chatId).run();
    return true;
}
