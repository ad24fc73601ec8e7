// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "temp_database.h"

#include <QStringList>

// The people and the chat most tests use.
namespace store_ids {
inline const QString me = QStringLiteral("me");
inline const QString bob = QStringLiteral("bob");
inline const QString ann = QStringLiteral("ann");
inline const QString chat = QStringLiteral("c");
} // namespace store_ids

// A migrated database with a store over it, and short ways to fill it.
struct StoreFixture
{
    TempDatabase file;
    std::unique_ptr<AppDatabase> db = file.open();
    ManualClock clock;
    ChatStore store{*db, clock};

    static QDateTime at(int64_t ms) { return timeutil::fromMs(1'700'000'000'000 + ms); }

    void user(const QString &id, const QString &name = {})
    {
        store.upsertUser(UserProfile{.id = id, .username = id, .displayName = name.isEmpty() ? id : name});
    }
    // A chat with its members, updated at `updated` ms after the fixture's epoch.
    void chat(const QString &id, const QStringList &members, ChatType type = ChatType::direct, int64_t updated = 0)
    {
        store.upsertChat(id, type, QString(), members.value(0), at(0), at(updated));
        for (const QString &m : members)
            store.addMember(id, m);
    }
    Message message(const QString &id, const QString &chat, int64_t seq, const QString &sender,
                    const std::optional<QString> &text = QStringLiteral("hi"), int64_t created = 0)
    {
        Message m{.id = id, .chatId = chat, .seq = seq, .senderId = sender, .text = text, .createdAt = at(created)};
        store.insertMessage(m);
        return m;
    }
    void attachment(const QString &id, const QString &messageId, const QString &mime, int position = 0)
    {
        store.insertAttachment(Attachment{.id = id, .messageId = messageId, .name = id, .mime = mime, .size = 1},
                               position);
    }
    static QStringList ids(const QList<Message> &messages)
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.id;
        return out;
    }
};
