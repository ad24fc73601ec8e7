// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/outbox.h"

#include "data/database.h"

// Keeps the queue of unsent messages in the outbox table, through statements bound on the caller's
// database. A put writes the row, rows lists what is waiting by creation time, and remove deletes
// by message id.
void outbox::put(AppDatabase &db, const QString &messageId, const QString &chatId, int64_t createdAtMs)
{
    db.cached("INSERT OR REPLACE INTO outbox (message_id, chat_id, op, payload, attempts, created_at) "
              "VALUES (?, ?, 'send', '{}', 0, ?)")
        .bind(messageId, chatId, createdAtMs)
        .run();
}

QList<outbox::Row> outbox::rows(AppDatabase &db)
{
    QList<Row> result;
    // The rowid settles the order of messages created in the same millisecond.
    auto st = db.cached("SELECT message_id, chat_id FROM outbox ORDER BY created_at, rowid");
    while (st.next())
        result << Row{st.text(0), st.text(1)};
    return result;
}

void outbox::remove(AppDatabase &db, const QString &messageId)
{
    db.cached("DELETE FROM outbox WHERE message_id = ?").bind(messageId).run();
}
