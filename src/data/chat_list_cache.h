// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class AppDatabase;

// A chat as one viewer's list shows it, with the keys the list is filtered and ordered by:
// pinned first, then the latest activity, then the newest chat.
struct ChatListRow
{
    Chat chat;
    bool archived = false;
    bool pinned = false;
    int64_t activity = 0; // the later of the chat's last update and the viewer's draft
    int64_t rowid = 0;    // the last key, so that no two rows tie
};

// Each viewer's chat list, kept between calls and brought up to date with the chats that the
// connection's ChatChangeFeed reports as changed, so that an unchanged list costs nothing and
// a new message costs one chat. Inside a transaction it is neither read nor kept.
class ChatListCache
{
public:
    // How the store reads rows.
    struct Source
    {
        std::function<QList<ChatListRow>()> all;                               // all the viewer's chats
        std::function<std::optional<ChatListRow>(const QString &chatId)> one; // none when not the viewer's
    };

    QList<Chat> list(AppDatabase &db, const QString &viewer, bool archived, const Source &source);

private:
    struct ViewerList
    {
        uint64_t seen = 0;
        QHash<QString, ChatListRow> rows;
        std::optional<QList<Chat>> shown[2]; // by archived
    };

    // Every row again when `changed` is none.
    static void refresh(ViewerList &list, const std::optional<QStringList> &changed, const Source &source);

    QHash<QString, ViewerList> _viewers;
};
