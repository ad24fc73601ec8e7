// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class AppDatabase;

// The persistent queue of messages still to be posted, one row per message.
namespace outbox {

struct Row
{
    QString messageId;
    QString chatId;
};

// Queues the message again when it already has a row (the row is replaced).
void put(AppDatabase &db, const QString &messageId, const QString &chatId, int64_t createdAtMs);
// Oldest first.
QList<Row> rows(AppDatabase &db);
void remove(AppDatabase &db, const QString &messageId);

} // namespace outbox
