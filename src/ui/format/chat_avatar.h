// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct Chat;
struct UserProfile;

// What an Avatar view draws for a chat or a user: the seed picks the gradient, the label or the
// icon goes on it, and an image file covers both when it can be read.
class ChatAvatar
{
    Q_GADGET
    QML_VALUE_TYPE(chatAvatar)
    Q_PROPERTY(QString seed MEMBER seed)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString imagePath MEMBER imagePath)
    Q_PROPERTY(QString icon MEMBER icon)

public:
    QString seed;
    QString label;
    QString imagePath; // "" for none
    QString icon;      // one of our icon names, "" for none

    bool operator==(const ChatAvatar &) const = default;
};

Q_DECLARE_METATYPE(ChatAvatar)

// The user's id, initials and picture.
ChatAvatar userAvatar(const UserProfile &user);
// Saved messages: the bookmark; a group: the first letter of its title or "#"; a direct chat: its
// peer, or "?" when the peer is not known.
ChatAvatar chatAvatar(const Chat &chat, const QString &myUserId);
// Saved messages and an unknown peer are translated; a group's title is shown as stored.
QString chatTitle(const Chat &chat, const QString &myUserId);
