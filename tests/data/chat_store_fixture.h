// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/time.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "temp_database.h"

#include <QStringList>

// The people and the chat most tests use.
namespace store_ids {
// Declared inline, so all test files that include the header share one object for each id.
inline const QString me = QStringLiteral("me");
inline const QString bob = QStringLiteral("bob");
inline const QString ann = QStringLiteral("ann");
inline const QString chat = QStringLiteral("c");
} // namespace store_ids

// A migrated database with a store over it, and short ways to fill it.
struct StoreFixture
{
    // The order of the members matters: each initializer uses the ones above it, and destruction
    // runs in reverse, so the store goes before the database and the database before its file.
    TempDatabase file;
    std::unique_ptr<AppDatabase> db = file.open();
    ManualClock clock;
    ChatStore store{*db, clock};

    // Times count from a fixed epoch and do not follow clock: at(5) is 1'700'000'000'005 ms.
    static QDateTime at(int64_t ms) { return timeutil::fromMs(1'700'000'000'000 + ms); }

    void user(const QString &id, const QString &name = {})
    {
        // Without a name the id serves as display name too, so user("bob") is shown as "bob".
        store.upsertUser(UserProfile{.id = id, .username = id, .displayName = name.isEmpty() ? id : name});
    }
    // A chat with its members, updated at `updated` ms after the fixture's epoch.
    void chat(const QString &id, const QStringList &members, ChatType type = ChatType::direct, int64_t updated = 0)
    {
        // The first member is the creator; with an empty list value(0) gives an empty id instead
        // of failing.
        store.upsertChat(id, type, QString(), members.value(0), at(0), at(updated));
        for (const QString &m : members)
            store.addMember(id, m);
    }
    Message message(const QString &id, const QString &chat, int64_t seq, const QString &sender,
                    const std::optional<QString> &text = QStringLiteral("hi"), int64_t created = 0)
    {
        // The caller picks seq, nothing counts it up. Pass std::nullopt for a message without
        // text. The returned message is the one handed to the store, not one read back.
        Message m{.id = id, .chatId = chat, .seq = seq, .senderId = sender, .text = text, .createdAt = at(created)};
        store.insertMessage(m);
        return m;
    }
    void attachment(const QString &id, const QString &messageId, const QString &mime, int position = 0)
    {
        store.insertAttachment(Attachment{.id = id, .messageId = messageId, .name = id, .mime = mime, .size = 1},
                               position);
    }
    // What a chat list row shows, as one comparable text.
    static QString shown(const Chat &chat)
    {
        // A chat that is not muted still adds an empty part, so the places stay fixed: chat "c"
        // with 2 unread, no draft and no mute starts with "c|2||".
        QStringList parts{chat.id, QString::number(chat.unread), chat.draft, chat.muted ? QStringLiteral("muted") : QString()};
        // Members are added in the order the chat holds them, so a different order gives a
        // different text.
        for (const ChatMember &m : chat.members)
            parts << QStringLiteral("%1:%2:%3:%4:%5").arg(m.userId, m.role, m.user.displayName).arg(m.lastReadSeq).arg(m.lastDeliveredSeq);
        if (const auto &last = chat.lastMessage) {
            // A missing text shows as "-", an empty one as nothing.
            parts << last->id << QString::number(int(last->status)) << last->text.value_or(QStringLiteral("-"));
            for (const Attachment &a : last->attachments)
                parts << a.id;
            for (const Reaction &r : last->reactions)
                parts << r.userId + r.emoji;
        }
        return parts.join(u'|');
    }
    // All of it, for comparing two reads of one chat.
    static QString shownInFull(const Chat &chat)
    {
        // The flags are written as 0 or 1.
        QString out = shown(chat) + QStringLiteral("|%1|%2|%3|%4|%5").arg(int(chat.type)).arg(chat.title).arg(chat.pinned).arg(chat.archived).arg(chat.e2ee);
        if (const auto &last = chat.lastMessage) {
            // The first arg() fills %1 to %5 in one pass, the later ones take the lowest place
            // still open. A message that was not edited shows -1, and %9 holds four flags: "0100"
            // means pinned only.
            out += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8|%9")
                       .arg(last->chatId, last->senderId, last->kind, last->replyToId.value_or(QStringLiteral("-")),
                            last->forwardedFromId.value_or(QStringLiteral("-")))
                       .arg(last->seq)
                       .arg(timeutil::toMs(last->createdAt))
                       .arg(last->editedAt ? timeutil::toMs(*last->editedAt) : -1)
                       .arg(QStringLiteral("%1%2%3%4").arg(last->deleted).arg(last->pinned).arg(last->encrypted).arg(last->decryptFailed));
        }
        return out;
    }
    static QStringList ids(const QList<Message> &messages)
    {
        // Keeps the order of the messages, so comparing two lists checks the order as well.
        QStringList out;
        for (const Message &m : messages)
            out << m.id;
        return out;
    }
};
