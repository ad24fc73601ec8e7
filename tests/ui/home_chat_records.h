// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QDateTime>
#include <QStringList>

// Chat records built by hand for the list's rules, as the repository would return them.
namespace home_chat_records {

// The builders for direct, group and saved chats put this user first among the members, so code
// under test must be given this id as its own user.
inline const QString me = QStringLiteral("u-me");

inline UserProfile user(const QString &id, const QString &name)
{
    return UserProfile{.id = id, .username = id, .displayName = name, .bio = {}, .avatarPath = {}, .emojiStatus = {}};
}

inline ChatMember member(const UserProfile &u)
{
    return ChatMember{.userId = u.id, .role = QStringLiteral("member"), .lastReadSeq = 0, .lastDeliveredSeq = 0, .user = u};
}

inline Chat direct(const QString &id, const QString &peerName, int64_t unread = 0)
{
    Chat chat;
    chat.id = id;
    chat.type = ChatType::direct;
    chat.unread = unread;
    // The peer's id is derived from the chat's: direct("c1", "Bob") has the members u-me and u-c1.
    chat.members = {member(user(me, QStringLiteral("Me"))), member(user(QStringLiteral("u-") + id, peerName))};
    return chat;
}

inline Chat group(const QString &id, const QString &title, const QList<UserProfile> &others = {})
{
    Chat chat;
    chat.id = id;
    chat.type = ChatType::group;
    chat.title = title;
    chat.members = {member(user(me, QStringLiteral("Me")))};
    for (const UserProfile &u : others)
        chat.members.append(member(u));
    return chat;
}

// The id is fixed, so two of these records in one list would share it. The type keeps its default.
inline Chat saved()
{
    Chat chat;
    chat.id = QStringLiteral("saved");
    chat.members = {member(user(me, QStringLiteral("Me")))};
    return chat;
}

inline Message message(const QString &senderId, const QString &text, int minute = 0)
{
    Message m;
    // The id joins text and minute: "hi" at minute 5 becomes m-hi5, sent at 10:05. Equal text and
    // minute give equal ids, whoever the sender is. Minutes must be 0 to 59 for a valid time.
    m.id = QStringLiteral("m-") + text + QString::number(minute);
    m.senderId = senderId;
    m.text = text;
    m.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, minute));
    return m;
}

inline Chat withMessage(Chat chat, const Message &m)
{
    chat.lastMessage = m;
    // The chat's own copy of the message gets the chat's id; the caller's message is left as it
    // was.
    chat.lastMessage->chatId = chat.id;
    return chat;
}

} // namespace home_chat_records
