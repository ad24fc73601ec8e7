// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/search_index.h"

#include "data/build_frontier.h"
#include "data/database.h"

#include <sqlite3.h>

namespace {

// The trigger conditions read the frontier, so that a row the build has not reached yet is
// left to the build: deleting a row from the index that was never in it would corrupt it.
// The update trigger fires only when the text changed, since every re-store of a message
// (the upsert) writes text_lower again. Segments are merged sixteen at a time rather than four:
// on a history of a million messages that makes storing a message several times cheaper, and
// search, which reads a few more segments, stays within a few milliseconds.
constexpr const char *kInstall = R"sql(
CREATE VIRTUAL TABLE message_search USING fts5(
  text_lower, content = 'messages', content_rowid = 'rowid',
  tokenize = 'trigram case_sensitive 1', detail = full, columnsize = 0);
CREATE TABLE message_search_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  indexed_through INTEGER NOT NULL
);
INSERT INTO message_search_state (id, indexed_through) VALUES (1, 0);
INSERT INTO message_search (message_search, rank) VALUES ('automerge', 16);
CREATE TRIGGER message_search_insert AFTER INSERT ON messages
WHEN new.rowid <= (SELECT indexed_through FROM message_search_state)
BEGIN
  INSERT INTO message_search (rowid, text_lower) VALUES (new.rowid, new.text_lower);
END;
CREATE TRIGGER message_search_delete AFTER DELETE ON messages
WHEN old.rowid <= (SELECT indexed_through FROM message_search_state)
BEGIN
  INSERT INTO message_search (message_search, rowid, text_lower) VALUES ('delete', old.rowid, old.text_lower);
END;
CREATE TRIGGER message_search_update AFTER UPDATE OF text_lower ON messages
WHEN old.text_lower IS NOT new.text_lower
  AND old.rowid <= (SELECT indexed_through FROM message_search_state)
BEGIN
  INSERT INTO message_search (message_search, rowid, text_lower) VALUES ('delete', old.rowid, old.text_lower);
  INSERT INTO message_search (rowid, text_lower) VALUES (new.rowid, new.text_lower);
END;
)sql";

// The newest messages of all chats in order, for search's first pass over recent messages.
// On a long history this takes a second, so on such a file it is made by the build.
constexpr const char *kRecencyIndex = "CREATE INDEX IF NOT EXISTS messages_created ON messages(created_at)";

const BuildFrontier kFrontier{
    .stateTable = "message_search_state",
    .readSql = "SELECT indexed_through FROM message_search_state",
    .writeSql = "UPDATE message_search_state SET indexed_through = ?",
    .pageEndSql = "SELECT max(rowid) FROM (SELECT rowid FROM messages WHERE rowid > ?1 ORDER BY rowid LIMIT ?2)",
    .anyRowSql = "SELECT 1 FROM messages LIMIT 1",
};

} // namespace

void search_index::install(AppDatabase &db)
{
    kFrontier.install(db, [&db] { db.exec(kInstall); }, [&db] { db.exec(kRecencyIndex); });
}

int64_t search_index::frontier(AppDatabase &db)
{
    return kFrontier.get(db);
}

bool search_index::complete(AppDatabase &db)
{
    return frontier(db) == kComplete;
}

bool search_index::buildStep(AppDatabase &db, int pageSize)
{
    const auto index = [&db](int64_t from, int64_t through) {
        db.cached("INSERT INTO message_search (rowid, text_lower) "
                  "SELECT rowid, text_lower FROM messages WHERE rowid > ? AND rowid <= ?")
            .bind(from, through)
            .run();
    };
    return kFrontier.step(db, pageSize, index, [&db] { db.exec(kRecencyIndex); });
}

bool search_index::mergeStep(AppDatabase &db, int pages)
{
    return db.tx([&] {
        const int64_t before = sqlite3_total_changes64(db.db());
        db.cached("INSERT INTO message_search (message_search, rank) VALUES ('merge', ?)").bind(pages).run();
        // The library's own test of whether the merge found work.
        return sqlite3_total_changes64(db.db()) - before < 2;
    });
}

void search_index::reset(AppDatabase &db)
{
    db.exec("INSERT INTO message_search (message_search) VALUES ('delete-all')");
    kFrontier.set(db, 0);
}

QString search_index::matchQuery(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString search_index::candidateQuery(const QString &text)
{
    const QList<uint> ucs4 = text.toUcs4();
    const auto *points = reinterpret_cast<const char32_t *>(ucs4.constData());
    const qsizetype length = ucs4.size();
    if (length < 6)
        return matchQuery(text);
    // Trigram k is the characters [k, k + 3); those at 0, 3, 6, ... and the last, length - 3.
    // Between the first and the last lie length - 4 trigrams.
    const auto trigram = [&](qsizetype at) { return matchQuery(QString::fromUcs4(points + at, 3)); };
    QString query = QStringLiteral("NEAR(");
    for (qsizetype at = 0; at < length - 3; at += 3)
        query += trigram(at) + u' ';
    query += trigram(length - 3) + QStringLiteral(", ") + QString::number(length - 4) + u')';
    return query;
}
