// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_list_cache.h"

#include "data/chat_change_feed.h"
#include "data/database.h"

#include <algorithm>

namespace {

// Local profiles switch viewers; a handful of lists is all that is worth keeping.
constexpr int kMaxViewers = 8;
// Beyond this many changed chats one whole read is quicker than a read per chat.
constexpr qsizetype kMaxChatReads = 64;
// Up to this many changed chats are mended where the list is asked for, in a few milliseconds;
// more are worth a whole read on a reader's own thread, where the caller offers one.
constexpr qsizetype kMaxInlineChatReads = 16;

bool listedBefore(const ChatListRow *a, const ChatListRow *b)
{
    if (a->pinned != b->pinned)
        return a->pinned;
    if (a->activity != b->activity)
        return a->activity > b->activity;
    return a->rowid > b->rowid;
}

// The viewer's archived or other chats in list order, from any container of rows.
template <typename Rows>
QList<Chat> inListOrder(const Rows &rows, bool archived)
{
    QList<const ChatListRow *> shown;
    shown.reserve(rows.size());
    for (const ChatListRow &row : rows) {
        if (row.archived == archived)
            shown.append(&row);
    }
    std::sort(shown.begin(), shown.end(), listedBefore);
    QList<Chat> out;
    out.reserve(shown.size());
    for (const ChatListRow *row : shown)
        out.append(row->chat);
    return out;
}

} // namespace

QList<Chat> ChatListCache::list(AppDatabase &db, const QString &viewer, bool archived, const Source &source)
{
    ChatChangeFeed *feed = ChatChangeFeed::of(db);
    if (!feed) {
        const QList<ChatListRow> rows = source.all();
        return inListOrder(rows, archived);
    }
    feed->poll(db);
    auto found = _viewers.find(viewer);
    if (found == _viewers.end()) {
        ViewerList fresh;
        refresh(fresh, std::nullopt, source);
        found = _keep(viewer, std::move(fresh));
    } else if (found->seen != feed->serial()) {
        try {
            refresh(*found, feed->changedSince(found->seen), source);
        } catch (...) {
            // Half mended: read again in full next time.
            _viewers.erase(found);
            throw;
        }
    }
    found->seen = feed->serial();
    return kept(viewer, archived);
}

void ChatListCache::refresh(ViewerList &list, const std::optional<QStringList> &changed, const Source &source)
{
    list.shown[0].reset();
    list.shown[1].reset();
    if (!changed || changed->size() > kMaxChatReads) {
        keepAll(list, source.all());
        return;
    }
    for (const QString &chatId : *changed) {
        if (std::optional<ChatListRow> row = source.one(chatId))
            list.rows.emplace(chatId, std::move(*row));
        else
            list.rows.remove(chatId);
    }
}

std::optional<uint64_t> ChatListCache::wholeReadNeeded(AppDatabase &db, const QString &viewer)
{
    ChatChangeFeed *feed = ChatChangeFeed::of(db);
    if (!feed)
        return std::nullopt;
    feed->poll(db);
    const auto found = _viewers.constFind(viewer);
    if (found == _viewers.constEnd())
        return feed->serial();
    if (found->seen == feed->serial())
        return std::nullopt;
    const std::optional<QStringList> changed = feed->changedSince(found->seen);
    if (!changed || changed->size() > kMaxInlineChatReads)
        return feed->serial();
    return std::nullopt;
}

std::shared_ptr<ChatListCache::ViewerList> ChatListCache::prepare(QList<ChatListRow> rows)
{
    auto list = std::make_shared<ViewerList>();
    keepAll(*list, std::move(rows));
    for (const bool archived : {false, true})
        list->shown[archived ? 1 : 0] = inListOrder(list->rows, archived);
    return list;
}

std::shared_ptr<ChatListCache::ViewerList> ChatListCache::adopt(const QString &viewer, std::shared_ptr<ViewerList> list,
                                                                uint64_t serial)
{
    // Reads overlap (a reload of each mode, a newer reload): keep the newest.
    const auto kept = _viewers.find(viewer);
    if (kept != _viewers.end() && kept->seen >= serial)
        return list;
    std::shared_ptr<ViewerList> dropped;
    if (kept != _viewers.end()) {
        dropped = std::make_shared<ViewerList>(std::move(*kept));
        _viewers.erase(kept);
    }
    list->seen = serial;
    _keep(viewer, std::move(*list));
    return dropped;
}

QList<Chat> ChatListCache::kept(const QString &viewer, bool archived)
{
    const auto found = _viewers.find(viewer);
    if (found == _viewers.end())
        return {};
    std::optional<QList<Chat>> &shown = found->shown[archived ? 1 : 0];
    if (!shown)
        shown = inListOrder(found->rows, archived);
    return *shown;
}

void ChatListCache::keepAll(ViewerList &list, QList<ChatListRow> rows)
{
    list.rows.clear();
    list.rows.reserve(rows.size());
    for (ChatListRow &row : rows) {
        const QString id = row.chat.id;
        list.rows.emplace(id, std::move(row));
    }
}

QHash<QString, ChatListCache::ViewerList>::iterator ChatListCache::_keep(const QString &viewer, ViewerList list)
{
    if (_viewers.size() >= kMaxViewers)
        _viewers.clear();
    return _viewers.emplace(viewer, std::move(list));
}
