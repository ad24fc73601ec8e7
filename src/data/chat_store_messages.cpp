// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/time.h"
#include "data/chat_store_sql.h"
#include "data/database.h"

namespace {

// A message without text gets NULL in text_lower, not an empty string, so no LIKE pattern matches
// it.
std::optional<QString> lowered(const std::optional<QString> &text)
{
    // Qt's lower-casing is Unicode and locale-independent; SQL lower() knows only ASCII.
    return text ? std::optional<QString>(text->toLower()) : std::nullopt;
}

// Reads by position, so the order here must match VARNEL_ATTACHMENT_COLUMNS. The last four columns
// may be NULL and become empty optionals.
Attachment readAttachment(const Statement &row)
{
    return Attachment{
        .id = row.text(0),
        .messageId = row.text(1),
        .name = row.text(2),
        .mime = row.text(3),
        .size = row.int64(4),
        .localPath = row.optText(5),
        .remoteId = row.optText(6),
        .encKey = row.optText(7),
        .encNonce = row.optText(8),
    };
}

#define VARNEL_ATTACHMENT_COLUMNS "id, message_id, name, mime, size, local_path, remote_id, enc_key, enc_nonce"

} // namespace

// A known id is updated in place, but its chat_id and sender_id stay as first stored. A seq of 0
// means no number yet and never erases one: a stored 42 survives a second insert with 0, while 43
// replaces it. The other columns listed take the new values even when those are NULL or false, so
// the caller must pass a complete message.
void ChatStore::insertMessage(const Message &m)
{
    // Never REPLACE: deleting the old row would cascade to its attachments and reactions.
    _db.cached("INSERT INTO messages (id, chat_id, seq, sender_id, kind, text, text_lower, reply_to_id, "
               "forwarded_from_id, created_at, edited_at, deleted, pinned, status, encrypted, decrypt_failed) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
               "seq = CASE WHEN excluded.seq > 0 THEN excluded.seq ELSE messages.seq END, "
               "kind = excluded.kind, text = excluded.text, text_lower = excluded.text_lower, "
               "reply_to_id = excluded.reply_to_id, forwarded_from_id = excluded.forwarded_from_id, "
               "created_at = excluded.created_at, edited_at = excluded.edited_at, deleted = excluded.deleted, "
               "pinned = excluded.pinned, status = excluded.status, encrypted = excluded.encrypted, "
               "decrypt_failed = excluded.decrypt_failed")
        .bind(m.id, m.chatId, m.seq, m.senderId, m.kind, m.text, lowered(m.text), m.replyToId, m.forwardedFromId,
              timeutil::toMs(m.createdAt),
              m.editedAt ? std::optional<int64_t>(timeutil::toMs(*m.editedAt)) : std::nullopt, m.deleted, m.pinned,
              int(m.status), m.encrypted, m.decryptFailed)
        .run();
}

// The lookup filters by neither deletion nor hiding, so a deleted message is still found, unlike
// in the lists built on VARNEL_VISIBLE_TO.
std::optional<Message> ChatStore::getMessage(const QString &messageId, const QString &viewer)
{
    Statement row = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m WHERE m.id = ?");
    row.bind(messageId);
    if (!row.next())
        return std::nullopt;
    // Column 1 is the message's chat_id, which is how the member list is found from a message id
    // alone.
    return _message(row, viewer, _members(row.text(1)));
}

bool ChatStore::messageExists(const QString &messageId)
{
    Statement row = _db.cached("SELECT 1 FROM messages WHERE id = ?");
    row.bind(messageId);
    return row.next();
}

// Keys are the table's own column names, text_lower among them. SELECT * means that a column added
// to the table shows up here without a change.
std::optional<QVariantMap> ChatStore::messageRow(const QString &messageId)
{
    Statement row = _db.cached("SELECT * FROM messages WHERE id = ?");
    row.bind(messageId);
    if (!row.next())
        return std::nullopt;
    QVariantMap out;
    for (int i = 0; i < row.columnCount(); ++i)
        out.insert(row.columnName(i), row.value(i));
    return out;
}

void ChatStore::updateText(const QString &messageId, const QString &text, const QDateTime &editedAt)
{
    // text_lower has to change together with text, since search and the shared links match against
    // it and would otherwise still find the old words.
    _db.cached("UPDATE messages SET text = ?, text_lower = ?, edited_at = ? WHERE id = ?")
        .bind(text, text.toLower(), timeutil::toMs(editedAt), messageId)
        .run();
}

void ChatStore::setPinned(const QString &messageId, bool pinned)
{
    _db.cached("UPDATE messages SET pinned = ? WHERE id = ?").bind(pinned, messageId).run();
}

void ChatStore::setStatus(const QString &messageId, MessageStatus status, std::optional<int64_t> seq)
{
    // Without a seq the stored number is kept. A given one is written as it is, even 0, unlike in
    // insertMessage.
    if (seq)
        _db.cached("UPDATE messages SET status = ?, seq = ? WHERE id = ?").bind(int(status), *seq, messageId).run();
    else
        _db.cached("UPDATE messages SET status = ? WHERE id = ?").bind(int(status), messageId).run();
}

void ChatStore::markDeleted(const QString &messageId)
{
    // The row itself stays, so messageExists still finds the id and the sequence number remains
    // taken. Both forms of the text are cleared, so the content cannot be searched.
    _db.cached("UPDATE messages SET deleted = 1, text = NULL, text_lower = NULL, pinned = 0 WHERE id = ?")
        .bind(messageId)
        .run();
    // The cascade to attachments and reactions runs only when the message row is deleted, and here
    // it is merely updated, so both are removed by hand.
    _db.cached("DELETE FROM attachments WHERE message_id = ?").bind(messageId).run();
    _db.cached("DELETE FROM reactions WHERE message_id = ?").bind(messageId).run();
}

// Hiding is per viewer: the message stays as it is for everyone else, and VARNEL_VISIBLE_TO leaves
// it out for this one. Ids that are already hidden are passed over.
void ChatStore::hideMessages(const QString &viewer, const QStringList &messageIds)
{
    for (const QString &id : messageIds) {
        _db.cached("INSERT INTO hidden_messages (viewer, message_id) VALUES (?, ?) ON CONFLICT DO NOTHING")
            .bind(viewer, id)
            .run();
    }
}

QList<Attachment> ChatStore::attachmentsOf(const QString &messageId)
{
    // Attachments that share a position fall back to rowid, which keeps their order stable between
    // reads.
    Statement rows = _db.cached("SELECT " VARNEL_ATTACHMENT_COLUMNS
                                " FROM attachments WHERE message_id = ? ORDER BY position, rowid");
    rows.bind(messageId);
    QList<Attachment> out;
    while (rows.next())
        out.append(readAttachment(rows));
    return out;
}

// For a known id only the two locations can change, and COALESCE lets a NULL pass without erasing
// anything: a row with a local path that is inserted again with only a remote id ends up with
// both. Name, type, size, keys and position keep their first values.
void ChatStore::insertAttachment(const Attachment &a, int position)
{
    _db.cached("INSERT INTO attachments (id, message_id, name, mime, size, local_path, remote_id, enc_key, enc_nonce, "
               "position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
               "local_path = COALESCE(excluded.local_path, attachments.local_path), "
               "remote_id = COALESCE(excluded.remote_id, attachments.remote_id)")
        .bind(a.id, a.messageId, a.name, a.mime, a.size, a.localPath, a.remoteId, a.encKey, a.encNonce, position)
        .run();
}

std::optional<Attachment> ChatStore::getAttachment(const QString &attachmentId)
{
    Statement row = _db.cached("SELECT " VARNEL_ATTACHMENT_COLUMNS " FROM attachments WHERE id = ?");
    row.bind(attachmentId);
    if (!row.next())
        return std::nullopt;
    return readAttachment(row);
}

void ChatStore::setAttachmentLocalPath(const QString &attachmentId, const QString &localPath)
{
    _db.cached("UPDATE attachments SET local_path = ? WHERE id = ?").bind(localPath, attachmentId).run();
}

// Replaces the remote id, key and nonce as a set, so an empty key or nonce clears the stored one,
// where insertAttachment would leave it alone.
void ChatStore::setAttachmentRemote(const QString &attachmentId, const QString &remoteId,
                                    const std::optional<QString> &encKey, const std::optional<QString> &encNonce)
{
    _db.cached("UPDATE attachments SET remote_id = ?, enc_key = ?, enc_nonce = ? WHERE id = ?")
        .bind(remoteId, encKey, encNonce, attachmentId)
        .run();
}

QList<Reaction> ChatStore::reactionsOf(const QString &messageId)
{
    Statement rows = _db.cached("SELECT user_id, emoji FROM reactions WHERE message_id = ? ORDER BY rowid");
    rows.bind(messageId);
    QList<Reaction> out;
    while (rows.next())
        out.append(Reaction{.userId = rows.text(0), .emoji = rows.text(1)});
    return out;
}

bool ChatStore::toggleReaction(const QString &messageId, const QString &userId, const QString &emoji)
{
    // The delete doubles as the test for whether the reaction was set, which saves a separate
    // look-up.
    _db.cached("DELETE FROM reactions WHERE message_id = ? AND user_id = ? AND emoji = ?")
        .bind(messageId, userId, emoji)
        .run();
    // changes() reports on the latest write, so it must be asked before another statement modifies
    // anything. A removed row means that the reaction is now off, hence false.
    if (_db.changes() > 0)
        return false;
    _db.cached("INSERT INTO reactions (message_id, user_id, emoji) VALUES (?, ?, ?)")
        .bind(messageId, userId, emoji)
        .run();
    return true;
}

// The given list becomes the whole set, so an empty list clears the message's reactions. Their
// order in the list becomes the order that reactionsOf returns, since that sorts by rowid.
void ChatStore::replaceReactions(const QString &messageId, const QList<Reaction> &reactions)
{
    _db.cached("DELETE FROM reactions WHERE message_id = ?").bind(messageId).run();
    for (const Reaction &r : reactions) {
        // A reaction that appears twice in the list is stored once instead of failing the insert.
        _db.cached("INSERT INTO reactions (message_id, user_id, emoji) VALUES (?, ?, ?) ON CONFLICT DO NOTHING")
            .bind(messageId, r.userId, r.emoji)
            .run();
    }
}
