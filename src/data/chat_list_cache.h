// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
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
    // One viewer's list as kept: the rows by chat id, and the list each mode shows once asked.
    struct ViewerList
    {
        uint64_t seen = 0;
        QHash<QString, ChatListRow> rows;
        std::optional<QList<Chat>> shown[2]; // by archived
    };

    // How the store reads rows.
    struct Source
    {
        std::function<QList<ChatListRow>()> all;                               // all the viewer's chats
        std::function<std::optional<ChatListRow>(const QString &chatId)> one; // none when not the viewer's
    };

    QList<Chat> list(AppDatabase &db, const QString &viewer, bool archived, const Source &source);

    // The change serial that rows read in full elsewhere must be adopted with, when list() would
    // read the viewer's chats in full; none when it answers from what it keeps, mending a few
    // chats at most (or inside a transaction, where it reads in full and keeps nothing).
    std::optional<uint64_t> wholeReadNeeded(AppDatabase &db, const QString &viewer);
    // Rows read in full made ready to keep, keyed and in both orders: done on the thread that
    // read them, so that adopting them costs the keeping thread next to nothing.
    static std::shared_ptr<ViewerList> prepare(QList<ChatListRow> rows);
    // Keeps a list prepared from rows read in full on another connection as the viewer's list as
    // of `serial`, unless what it keeps is as new: the changes after it are mended at the next
    // list(). Returns the list it no longer keeps (the one it had, or the one refused), for the
    // caller to let go of where freeing thousands of chats holds up nobody.
    std::shared_ptr<ViewerList> adopt(const QString &viewer, std::shared_ptr<ViewerList> list, uint64_t serial);
    // The viewer's list as kept, not brought up to date; empty when none is kept.
    QList<Chat> kept(const QString &viewer, bool archived);

private:
    // Every row again when `changed` is none.
    static void refresh(ViewerList &list, const std::optional<QStringList> &changed, const Source &source);
    static void keepAll(ViewerList &list, QList<ChatListRow> rows);
    QHash<QString, ViewerList>::iterator _keep(const QString &viewer, ViewerList list);

    QHash<QString, ViewerList> _viewers;
};
