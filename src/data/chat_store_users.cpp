// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "data/chat_store_sql.h"
#include "data/database.h"

// Reads and writes rows of the users table through cached statements, with each value bound as a
// parameter. Reads of whole profiles select the same column list under the alias u and pass each
// row to _user from column 0, so the alias and column order must stay in step with it.
std::optional<UserProfile> ChatStore::getUser(const QString &userId)
{
    Statement row = _db.cached("SELECT " VARNEL_USER_COLUMNS " FROM users u WHERE u.id = ?");
    row.bind(userId);
    if (!row.next())
        return std::nullopt;
    return _user(row, 0);
}

// For an existing id, created_at keeps its first value and a null avatar path keeps the stored
// one, so clearing a picture takes setAvatar or setRemoteAvatar. The local flag only rises: stored
// 1 with false passed gives max(1, 0) = 1.
void ChatStore::upsertUser(const UserProfile &user, bool isLocalProfile)
{
    _db.cached("INSERT INTO users (id, username, display_name, bio, avatar_path, emoji_status, is_local_profile, "
               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
               "username = excluded.username, display_name = excluded.display_name, bio = excluded.bio, "
               "emoji_status = excluded.emoji_status, avatar_path = COALESCE(excluded.avatar_path, users.avatar_path), "
               "is_local_profile = max(users.is_local_profile, excluded.is_local_profile)")
        .bind(user.id, user.username, user.displayName, user.bio, user.avatarPath, user.emojiStatus, isLocalProfile,
              _nowMs())
        .run();
}

QList<UserProfile> ChatStore::localProfiles()
{
    // The rowid breaks ties between profiles created in the same millisecond, keeping the order
    // stable.
    Statement rows = _db.cached("SELECT " VARNEL_USER_COLUMNS
                                " FROM users u WHERE u.is_local_profile = 1 ORDER BY u.created_at, u.rowid");
    QList<UserProfile> out;
    while (rows.next())
        out.append(_user(rows, 0));
    return out;
}

std::optional<QString> ChatStore::avatarRemote(const QString &userId)
{
    Statement row = _db.cached("SELECT avatar_remote FROM users WHERE id = ?");
    row.bind(userId);
    if (!row.next())
        return std::nullopt;
    return row.optText(0);
}

// One UPDATE sets both columns, so the remote id and path change together; an unknown user changes
// no row.
void ChatStore::setRemoteAvatar(const QString &userId, const std::optional<QString> &remoteAvatarId,
                                const std::optional<QString> &localPath)
{
    _db.cached("UPDATE users SET avatar_remote = ?, avatar_path = ? WHERE id = ?")
        .bind(remoteAvatarId, localPath, userId)
        .run();
}

// Leaves avatar_remote as it was.
void ChatStore::setAvatar(const QString &userId, const std::optional<QString> &localPath)
{
    _db.cached("UPDATE users SET avatar_path = ? WHERE id = ?").bind(localPath, userId).run();
}

QList<UserProfile> ChatStore::contacts(const QString &viewer)
{
    // The self-join also matches the viewer's own membership, hence the id <> ?1 test. IN yields
    // one row per user, even for someone sharing three chats with the viewer.
    Statement rows = _db.cached(
        "SELECT " VARNEL_USER_COLUMNS " FROM users u WHERE u.id <> ?1 AND u.id IN ("
        "SELECT other.user_id FROM chat_members mine JOIN chat_members other ON other.chat_id = mine.chat_id "
        "WHERE mine.user_id = ?1) ORDER BY u.display_name COLLATE NOCASE");
    rows.bind(viewer);
    QList<UserProfile> out;
    while (rows.next())
        out.append(_user(rows, 0));
    return out;
}
