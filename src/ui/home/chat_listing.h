// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>

#include <functional>

// Which chats the home list shows: the list search, the folder tabs and the archive row.
namespace chat_listing {

// The folder tabs after "all": none when the tabs are off or in archive mode.
QList<ChatFolder> tabs(const QList<ChatFolder> &folders, bool showFolderTabs, bool archived);
// The chats of the folder: all of them for "all" or an id no tab has.
QList<Chat> folderChats(const QList<Chat> &chats, const QString &folderId, const QList<ChatFolder> &tabs);
// With a query (lower-cased, never trimmed) every chat whose title or last preview contains it,
// whatever the folder; without one the folder's chats.
QList<Chat> listedChats(const QList<Chat> &chats, const QString &query, const QString &folderId,
                        const QList<ChatFolder> &tabs, const QString &meId);
// Whether the chat passes the same rules, for a single row.
bool isListed(const Chat &chat, const QString &query, const QString &folderId, const QList<ChatFolder> &tabs,
              const QString &meId);
// Chats with unread messages, not muted, matching the folder: over every chat, not the listed ones.
int folderBadge(const QList<Chat> &chats, const ChatFolder &folder);
bool archiveRowOffered(bool archived, int archivedCount, const QString &query, const QString &folderId);

// The order of the repository's lists: pinned first, then the newest activity first.
bool listsBefore(const Chat &a, const Chat &b);

} // namespace chat_listing
