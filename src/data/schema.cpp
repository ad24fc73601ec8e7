// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/schema.h"

#include "core/errors.h"

#include <iterator>

namespace {

// Holds the SQL that builds the database schema, as text only; nothing here runs it. stepScript()
// hands out one versioned step at a time, and queryIndexesScript() the read indexes that stand
// outside the versions. Steps must run in ascending order and once each: later ones alter the
// users table made here, and a second CREATE TABLE or ADD COLUMN would fail. The ON DELETE CASCADE
// clauses work only on connections where SQLite's foreign key enforcement is on.
constexpr const char *kStep1 = R"sql(
CREATE TABLE meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  display_name TEXT NOT NULL,
  bio TEXT NOT NULL DEFAULT '',
  avatar_path TEXT,
  is_local_profile INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE chats (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL CHECK (type IN ('direct', 'group')),
  title TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  last_seq INTEGER NOT NULL DEFAULT 0,
  e2ee INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE chat_members (
  chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'member',
  last_read_seq INTEGER NOT NULL DEFAULT 0,
  last_delivered_seq INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (chat_id, user_id)
);
CREATE INDEX chat_members_user ON chat_members(user_id);
CREATE TABLE chat_prefs (
  owner_id TEXT NOT NULL,
  chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE,
  pinned INTEGER NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  muted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (owner_id, chat_id)
);
CREATE TABLE messages (
  id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL REFERENCES chats(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL DEFAULT 0,
  sender_id TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'text',
  text TEXT,
  text_lower TEXT,
  reply_to_id TEXT,
  forwarded_from_id TEXT,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  deleted INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 1,
  encrypted INTEGER NOT NULL DEFAULT 0,
  decrypt_failed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_chat_seq ON messages(chat_id, seq);
CREATE INDEX messages_chat_created ON messages(chat_id, created_at);
CREATE TABLE attachments (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  local_path TEXT,
  remote_id TEXT,
  enc_key TEXT,
  enc_nonce TEXT,
  position INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX attachments_msg ON attachments(message_id);
CREATE TABLE reactions (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  emoji TEXT NOT NULL,
  PRIMARY KEY (message_id, user_id, emoji)
);
)sql";

// The online mode's tables; every database has them.
constexpr const char *kStep2 = R"sql(
CREATE TABLE outbox (
  message_id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL,
  op TEXT NOT NULL,
  payload TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE signal_identity (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  registration_id INTEGER NOT NULL,
  key_pair BLOB NOT NULL
);
CREATE TABLE signal_prekeys (
  id INTEGER PRIMARY KEY,
  record BLOB NOT NULL
);
CREATE TABLE signal_signed_prekeys (
  id INTEGER PRIMARY KEY,
  record BLOB NOT NULL
);
CREATE TABLE signal_sessions (
  name TEXT NOT NULL,
  device INTEGER NOT NULL,
  record BLOB NOT NULL,
  PRIMARY KEY (name, device)
);
CREATE TABLE signal_identities (
  name TEXT NOT NULL,
  device INTEGER NOT NULL,
  identity_key BLOB NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  changed_at INTEGER,
  PRIMARY KEY (name, device)
);
CREATE TABLE remote_devices (
  device_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  device_number INTEGER NOT NULL
);
CREATE INDEX remote_devices_user ON remote_devices(user_id);
)sql";

// The column is nullable and has no default, so rows that exist before this step read NULL.
constexpr const char *kStep3 = R"sql(
ALTER TABLE users ADD COLUMN avatar_remote TEXT;
)sql";

// SQLite refuses to add a NOT NULL column without a non-null default, hence the empty string,
// which existing users then read. hidden_messages has no foreign key, so deleting a message does
// not remove its rows here.
constexpr const char *kStep4 = R"sql(
ALTER TABLE users ADD COLUMN emoji_status TEXT NOT NULL DEFAULT '';
CREATE TABLE hidden_messages (
  viewer TEXT NOT NULL,
  message_id TEXT NOT NULL,
  PRIMARY KEY (viewer, message_id)
);
)sql";

// The primary key allows one draft per owner and chat. Unlike chat_prefs, this table does not
// reference chats, so deleting a chat does not cascade to its drafts.
constexpr const char *kStep5 = R"sql(
CREATE TABLE drafts (
  owner_id TEXT NOT NULL,
  chat_id TEXT NOT NULL,
  text TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (owner_id, chat_id)
);
)sql";

// Position is the version less one, so a new step goes at the end. Editing an earlier step would
// not reach files that have already passed it.
constexpr const char *kSteps[] = {kStep1, kStep2, kStep3, kStep4, kStep5};
// Adding a step without raising currentVersion, or the reverse, stops the build; this also keeps
// the index in stepScript() within the array.
static_assert(std::size(kSteps) == schema::currentVersion);

// messages_chat_seq grows to give a chat's messages in (seq, created_at) order without a sort
// and to cover the unread count (sender, deleted flag) without reading a message row;
// messages_text holds all that search filters and orders by.
constexpr const char *kQueryIndexes = R"sql(
DROP INDEX IF EXISTS messages_chat_seq;
CREATE INDEX messages_chat_seq ON messages(chat_id, seq, created_at, sender_id, deleted);
CREATE INDEX messages_text ON messages(text_lower, created_at, chat_id, deleted);
)sql";

} // namespace

// The script drops messages_chat_seq first because step 1 already made a narrower index of that
// name. The CREATE of messages_text has no IF NOT EXISTS, so running the script on a file that
// already has that index, the one kQueryIndexProbe names, fails.
const char *schema::queryIndexesScript()
{
    return kQueryIndexes;
}

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed.
const char *schema::stepScript(int version)
{
    // Guards the array access below: with five steps, 0 would read index -1 and 6 would read index
    // 5, both outside it.
    if (version < 1 || version > currentVersion)
        throw ArgumentError(QStringLiteral("no schema step %1").arg(version));
    return kSteps[version - 1];
}
