// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// SQL pieces shared by the chat store's source files. They are macros so that whole
// statements stay string literals, which the statement cache keys on.

#include "data/models.h"

class Statement;

// Read by _user from its first index on.
#define VARNEL_USER_COLUMNS "u.id, u.username, u.display_name, u.bio, u.avatar_path, u.emoji_status"

// Read by _message by index, in this order.
#define VARNEL_MESSAGE_COLUMNS                                                                  \
    "m.id, m.chat_id, m.seq, m.sender_id, m.kind, m.text, m.reply_to_id, m.forwarded_from_id, " \
    "m.created_at, m.edited_at, m.deleted, m.pinned, m.status, m.encrypted, m.decrypt_failed"

// Visible to a viewer: not deleted and not hidden for them.
#define VARNEL_VISIBLE_TO(viewer) \
    "m.deleted = 0 AND NOT EXISTS (SELECT 1 FROM hidden_messages h WHERE h.viewer = " viewer " AND h.message_id = m.id)"

// The rowid of chat c's last message among those that pass `visible`: the newest unsequenced
// one, else the highest sequenced one. Each subquery walks the (chat_id, seq) index.
#define VARNEL_LAST_SHOWN_ROWID(visible)                                                      \
    "COALESCE((SELECT m.rowid FROM messages m INDEXED BY messages_chat_seq WHERE m.chat_id = c.id " \
    "AND m.seq = 0 AND " visible " ORDER BY m.created_at DESC LIMIT 1), "                         \
    "(SELECT m.rowid FROM messages m WHERE m.chat_id = c.id AND m.seq <> 0 "                      \
    "AND " visible " ORDER BY m.seq DESC, m.created_at DESC LIMIT 1))"

// Whether message m has attachments and reactions, so that only the few which do are asked
// for them.
#define VARNEL_HAS_ATTACHMENTS_AND_REACTIONS                     \
    "EXISTS (SELECT 1 FROM attachments a WHERE a.message_id = m.id), " \
    "EXISTS (SELECT 1 FROM reactions r WHERE r.message_id = m.id)"

// The viewer's (?1) unread messages in chat c, past the membership cm's read mark.
#define VARNEL_UNREAD_COUNT                                                                   \
    "(SELECT count(*) FROM messages m WHERE m.chat_id = c.id AND m.seq > cm.last_read_seq " \
    "AND m.sender_id <> ?1 AND m.deleted = 0)"

// A viewer's chats (?1 is the viewer) with each one's last message, read by _chat by index, in
// this order: the chat's columns, the unread count, the last message's VARNEL_MESSAGE_COLUMNS
// (all NULL when the chat shows none) under the name m, which `lastJoin` brings in, whether that
// message has attachments and reactions (`lastFlags`), and last the chat list's keys
// (kChatListKeys).
#define VARNEL_CHAT_SELECT_WITH(unread, lastFlags, lastJoin)                                      \
    "SELECT c.id, c.type, c.title, c.e2ee, COALESCE(p.pinned, 0), COALESCE(p.archived, 0), "    \
    "COALESCE(p.muted, 0), d.text, COALESCE(d.updated_at, 0) AS d_at, " unread " AS unread, "    \
    VARNEL_MESSAGE_COLUMNS ", " lastFlags ", "                                                  \
    "COALESCE(p.archived, 0) = 1, COALESCE(p.pinned, 0) = 1, "                                  \
    "max(c.updated_at, COALESCE(d.updated_at, 0)), c.rowid "                                    \
    "FROM chats c CROSS JOIN chat_members cm ON cm.chat_id = c.id AND cm.user_id = ?1 "         \
    "LEFT JOIN chat_prefs p ON p.chat_id = c.id AND p.owner_id = ?1 "                           \
    "LEFT JOIN drafts d ON d.chat_id = c.id AND d.owner_id = ?1 " lastJoin " "

// The last message found among the messages themselves.
#define VARNEL_CHAT_SELECT_SHOWING(visible)                                 \
    VARNEL_CHAT_SELECT_WITH(VARNEL_UNREAD_COUNT, VARNEL_HAS_ATTACHMENTS_AND_REACTIONS, \
                            "LEFT JOIN messages m ON m.rowid = " VARNEL_LAST_SHOWN_ROWID(visible))

#define VARNEL_CHAT_SELECT VARNEL_CHAT_SELECT_SHOWING(VARNEL_VISIBLE_TO("?1"))

// For a viewer who has hidden no message, which is the usual case: the per-message look-up in
// hidden_messages would find nothing, so it is left out.
#define VARNEL_CHAT_SELECT_NOTHING_HIDDEN VARNEL_CHAT_SELECT_SHOWING("m.deleted = 0")

// The same from the chats' kept tails (data/chat_tails.h): no message page is read for a chat
// whose read mark is at or past its highest sequence number. One more column, just before the
// keys: whether the viewer hid the tail, whose chat then shows an older message.
#define VARNEL_CHAT_SELECT_FROM_TAILS                                                                     \
    VARNEL_CHAT_SELECT_WITH(                                                                              \
        "CASE WHEN COALESCE(m.max_seq, 0) <= cm.last_read_seq THEN 0 ELSE " VARNEL_UNREAD_COUNT " END",   \
        "m.has_attachments, m.has_reactions, "                                                            \
        "EXISTS (SELECT 1 FROM hidden_messages h WHERE h.viewer = ?1 AND h.message_id = m.id)",           \
        "LEFT JOIN chat_tails m ON m.tail_of = c.id")

// The select's last columns: whether the viewer archived and pinned the chat, its latest
// activity, its rowid.
inline constexpr int kChatListKeys = 4;

namespace chat_store_rows {

// A stored boolean is true only when it is the integer 1.
bool flag(const Statement &row, int column);
// A member whose user row is missing.
UserProfile unknownUser(const QString &userId);

} // namespace chat_store_rows
