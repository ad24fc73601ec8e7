// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_listing.h"

#include "ui/format/chat_avatar.h"

namespace chat_listing {

namespace {

// Decides which chats the home list shows, how two chats are ordered and what count a folder
// carries. Query and folder exclude each other: a query searches all the chats given, and without
// one the folder's matches() decides, while "all" or an unknown id lets every chat through.
// listedChats filters a whole list and isListed answers for one chat by the same tests, so the two
// must change together. Filtering keeps the order of the input.
const ChatFolder *tabById(const QList<ChatFolder> &tabs, const QString &folderId)
{
    for (const ChatFolder &folder : tabs) {
        if (folder.id == folderId)
            return &folder;
    }
    return nullptr;
}

// The query must arrive lower-cased, since only the title and the preview are lowered here. Both
// callers see to it, listedChats once before its loop.
bool matchesQuery(const Chat &chat, const QString &query, const QString &meId)
{
    if (chatTitle(chat, meId).toLower().contains(query))
        return true;
    return chat.lastMessage && chat.lastMessage->preview().toLower().contains(query);
}

} // namespace

QList<ChatFolder> tabs(const QList<ChatFolder> &folders, bool showFolderTabs, bool archived)
{
    if (!showFolderTabs || archived)
        return {};
    return folders;
}

QList<Chat> folderChats(const QList<Chat> &chats, const QString &folderId, const QList<ChatFolder> &tabs)
{
    const ChatFolder *folder = folderId == u"all" ? nullptr : tabById(tabs, folderId);
    if (!folder)
        return chats;
    QList<Chat> out;
    for (const Chat &chat : chats) {
        if (folder->matches(chat))
            out.append(chat);
    }
    return out;
}

bool isListed(const Chat &chat, const QString &query, const QString &folderId, const QList<ChatFolder> &tabs,
              const QString &meId)
{
    if (!query.isEmpty())
        return matchesQuery(chat, query.toLower(), meId);
    const ChatFolder *folder = folderId == u"all" ? nullptr : tabById(tabs, folderId);
    return !folder || folder->matches(chat);
}

QList<Chat> listedChats(const QList<Chat> &chats, const QString &query, const QString &folderId,
                        const QList<ChatFolder> &tabs, const QString &meId)
{
    if (query.isEmpty())
        return folderChats(chats, folderId, tabs);
    const QString q = query.toLower();
    QList<Chat> out;
    for (const Chat &chat : chats) {
        if (matchesQuery(chat, q, meId))
            out.append(chat);
    }
    return out;
}

int folderBadge(const QList<Chat> &chats, const ChatFolder &folder)
{
    int count = 0;
    for (const Chat &chat : chats) {
        if (chat.unread > 0 && !chat.muted && folder.matches(chat))
            ++count;
    }
    return count;
}

bool archiveRowOffered(bool archived, int archivedCount, const QString &query, const QString &folderId)
{
    return !archived && archivedCount >= 1 && query.isEmpty() && folderId == u"all";
}

bool listsBefore(const Chat &a, const Chat &b)
{
    if (a.pinned != b.pinned)
        return a.pinned;
    // A chat without messages gets an invalid QDateTime, which Qt orders before every valid one,
    // so it comes last among chats with the same pinned state. Equal times give false both ways,
    // as a sort's comparison must.
    const QDateTime at = a.lastMessage ? a.lastMessage->createdAt : QDateTime();
    const QDateTime bt = b.lastMessage ? b.lastMessage->createdAt : QDateTime();
    return at > bt;
}

} // namespace chat_listing
