// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_tails.h"

#include "data/build_frontier.h"
#include "data/chat_store_sql.h"
#include "data/database.h"

#include <string>

namespace {

// The columns in the order VARNEL_TAILS_OF selects them: the chat, its highest sequence number (of any
// message, deleted ones too, as the read mark compares with), the last message's
// VARNEL_MESSAGE_COLUMNS under their own names, its flags.
constexpr const char *kCreate = R"sql(
CREATE TABLE chat_tails (
  tail_of TEXT PRIMARY KEY,
  max_seq INTEGER,
  id TEXT, chat_id TEXT, seq INTEGER, sender_id TEXT, kind TEXT, text TEXT, reply_to_id TEXT,
  forwarded_from_id TEXT, created_at INTEGER, edited_at INTEGER, deleted INTEGER, pinned INTEGER,
  status INTEGER, encrypted INTEGER, decrypt_failed INTEGER,
  has_attachments INTEGER, has_reactions INTEGER
) WITHOUT ROWID;
CREATE TABLE chat_tails_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  built_through INTEGER NOT NULL
);
INSERT INTO chat_tails_state (id, built_through) VALUES (1, 0);
)sql";

// The tails of the chats c that pass `where`, as the list's own query finds them.
#define VARNEL_TAILS_OF(where)                                                                          \
    "INSERT INTO chat_tails SELECT c.id, (SELECT max(x.seq) FROM messages x WHERE x.chat_id = c.id), " \
    VARNEL_MESSAGE_COLUMNS ", " VARNEL_HAS_ATTACHMENTS_AND_REACTIONS " FROM chats c "                  \
    "LEFT JOIN messages m ON m.rowid = " VARNEL_LAST_SHOWN_ROWID("m.deleted = 0") " WHERE " where

// The statements that work one chat's tail out again; `chat` is an expression of the trigger's
// row. A chat past the frontier is left to the build, and one that no longer exists keeps none.
std::string refresh(const std::string &chat)
{
    return "DELETE FROM chat_tails WHERE tail_of = " + chat + ";\n" +
           VARNEL_TAILS_OF("c.id = ") + chat +
           " AND c.rowid <= (SELECT built_through FROM chat_tails_state);\n";
}

std::string trigger(const char *name, const char *event, const std::string &body)
{
    return std::string("CREATE TRIGGER ") + name + " AFTER " + event + " BEGIN\n" + body + "END;\n";
}

std::string triggers()
{
    const auto chatOf = [](const char *row) {
        return std::string("(SELECT chat_id FROM messages WHERE id = ") + row + ".message_id)";
    };
    return trigger("chat_tails_message_insert", "INSERT ON messages", refresh("new.chat_id")) +
           trigger("chat_tails_message_delete", "DELETE ON messages", refresh("old.chat_id")) +
           trigger("chat_tails_message_update", "UPDATE ON messages", refresh("new.chat_id")) +
           trigger("chat_tails_message_move", "UPDATE OF chat_id ON messages WHEN old.chat_id IS NOT new.chat_id",
                   refresh("old.chat_id")) +
           trigger("chat_tails_attachment_insert", "INSERT ON attachments", refresh(chatOf("new"))) +
           trigger("chat_tails_attachment_delete", "DELETE ON attachments", refresh(chatOf("old"))) +
           trigger("chat_tails_reaction_insert", "INSERT ON reactions", refresh(chatOf("new"))) +
           trigger("chat_tails_reaction_delete", "DELETE ON reactions", refresh(chatOf("old"))) +
           trigger("chat_tails_chat_delete", "DELETE ON chats", "DELETE FROM chat_tails WHERE tail_of = old.id;\n");
}

const BuildFrontier kFrontier{
    .stateTable = "chat_tails_state",
    .readSql = "SELECT built_through FROM chat_tails_state",
    .writeSql = "UPDATE chat_tails_state SET built_through = ?",
    .pageEndSql = "SELECT max(rowid) FROM (SELECT rowid FROM chats WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)",
    .anyRowSql = "SELECT 1 FROM messages LIMIT 1",
};

} // namespace

void chat_tails::install(AppDatabase &db)
{
    kFrontier.install(db, [&db] {
        db.exec(kCreate);
        db.exec(triggers().c_str());
    });
}

int64_t chat_tails::frontier(AppDatabase &db)
{
    return kFrontier.get(db);
}

bool chat_tails::complete(AppDatabase &db)
{
    return frontier(db) == kComplete;
}

bool chat_tails::buildStep(AppDatabase &db, int chats)
{
    return kFrontier.step(db, chats, [&db](int64_t from, int64_t through) {
        db.cached("DELETE FROM chat_tails WHERE tail_of IN (SELECT id FROM chats WHERE rowid > ?1 AND rowid <= ?2)")
            .bind(from, through)
            .run();
        db.cached(VARNEL_TAILS_OF("c.rowid > ?1 AND c.rowid <= ?2")).bind(from, through).run();
    });
}

void chat_tails::reset(AppDatabase &db)
{
    db.exec("DELETE FROM chat_tails");
    kFrontier.set(db, 0);
}
