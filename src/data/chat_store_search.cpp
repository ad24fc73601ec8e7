// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/errors.h"
#include "core/text.h"
#include "data/chat_store_sql.h"
#include "data/database.h"
#include "data/search_index.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kSearchLimit = 100;
// How many of the newest messages search reads before it asks the whole history; inside one
// chat with the index, where the spans below take over, fewer.
constexpr int kRecentWindow = 3000;
constexpr int kChatWindow = 1000;

// The query taken literally inside a LIKE pattern with "\" as its escape character.
QString escapeLike(QString s)
{
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'%', QStringLiteral("\\%"));
    s.replace(u'_', QStringLiteral("\\_"));
    return s;
}

// Parameters of the search statements: ?1 the pattern, ?2 the viewer, ?3 the chat or NULL,
// ?4 the oldest creation time to read (or the MATCH query). Ties in time go by rowid, so that
// every way of searching gives the same rows in the same order.
#define VARNEL_SEARCH_SELECT "SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m "
// The pattern goes through CAST: a bound parameter as a LIKE pattern makes SQLite prepare the
// statement again every time it is bound, in case the pattern could narrow an index.
#define VARNEL_SEARCH_LIKE "m.text_lower LIKE CAST(?1 AS TEXT) ESCAPE '\\' AND m.deleted = 0"
#define VARNEL_SEARCH_IN_MY_CHATS "m.chat_id IN (SELECT cm.chat_id FROM chat_members cm WHERE cm.user_id = ?2)"
#define VARNEL_SEARCH_ORDER " ORDER BY m.created_at DESC, m.rowid DESC LIMIT 100"

} // namespace

QList<Message> ChatStore::searchMessages(const QString &viewer, const QString &query,
                                         const std::optional<QString> &chatId)
{
    // One read transaction: every pass reads the same messages, and the few hundred small reads
    // of the results (attachments, reactions) take the file's read lock once.
    return _db.read([&] { return _searchMessages(viewer, query, chatId); });
}

QList<Message> ChatStore::_searchMessages(const QString &viewer, const QString &query,
                                          const std::optional<QString> &chatId)
{
    const QString needle = text::trimmed(query).toLower();
    if (needle.isEmpty())
        return {};
    if (chatId && !isMember(*chatId, viewer))
        return {};
    const QString pattern = QStringLiteral("%") + escapeLike(needle) + u'%';
    const bool indexed = search_index::complete(_db);
    // The trigram index answers only texts of three characters or more.
    const bool matchable = indexed && needle.toUcs4().size() >= 3;

    // First the newest messages, in order of creation, until 100 matches turn up: enough for
    // any common text. Only when the newest kRecentWindow messages hold fewer, the whole
    // history is asked, through the index where it can answer.
    std::optional<Statement> rows;
    if (chatId || indexed) {
        // Inside one chat, without the index, its own (chat_id, created_at) index is walked to the end.
        const std::optional<RecentEdge> edge = _recentEdge(chatId, !chatId || matchable);
        rows.emplace(chatId ? _db.cached(VARNEL_SEARCH_SELECT "INDEXED BY messages_chat_created "
                                         "WHERE m.chat_id = ?3 AND m.created_at >= ?4 AND " VARNEL_SEARCH_LIKE
                                         VARNEL_SEARCH_ORDER)
                            : _db.cached(VARNEL_SEARCH_SELECT "INDEXED BY messages_created WHERE m.created_at >= ?4 "
                                         "AND " VARNEL_SEARCH_LIKE " AND " VARNEL_SEARCH_IN_MY_CHATS
                                         VARNEL_SEARCH_ORDER));
        rows->bind(pattern, viewer, chatId, edge ? edge->createdAt : INT64_MIN);
        QList<Message> found = _searchResults(*rows, viewer);
        if (found.size() == kSearchLimit || !edge)
            return found;
        // Spans of the index pay only when the newest messages hinted at the text's rate; for
        // a text they lack, one look over the whole index costs least.
        if (chatId && !found.isEmpty()) {
            found.append(_searchOlderInChat(viewer, *chatId, pattern, search_index::candidateQuery(needle), *edge,
                                            int(kSearchLimit - found.size()), int(found.size())));
            return found;
        }
    }
    if (matchable) {
        // The index gives candidates; the pattern keeps those that hold the text.
        rows.emplace(_db.cached(VARNEL_SEARCH_SELECT "WHERE m.rowid IN (SELECT rowid FROM message_search "
                                "WHERE message_search MATCH ?4) AND " VARNEL_SEARCH_LIKE
                                " AND (?3 IS NULL OR m.chat_id = ?3) AND " VARNEL_SEARCH_IN_MY_CHATS
                                VARNEL_SEARCH_ORDER));
        rows->bind(pattern, viewer, chatId, search_index::candidateQuery(needle));
    } else {
        // The matches are picked from the messages_text index alone, which holds every column the
        // filter and the order need and is a fraction of the table's size; only the 100 found
        // rows are read from the table. The pattern is tested first: it is what rejects entries.
        rows.emplace(_db.cached(
            "SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m WHERE m.rowid IN ("
            "SELECT s.rowid FROM messages s INDEXED BY messages_text WHERE s.text_lower LIKE ?1 ESCAPE '\\' "
            "AND s.deleted = 0 "
            "AND s.chat_id IN (SELECT cm.chat_id FROM chat_members cm WHERE cm.user_id = ?2) "
            "AND (?3 IS NULL OR s.chat_id = ?3) ORDER BY s.created_at DESC, s.rowid DESC LIMIT 100) "
            VARNEL_SEARCH_ORDER));
        rows->bind(pattern, viewer, chatId);
    }
    return _searchResults(*rows, viewer);
}

// Inside one chat, the index is asked in spans of rowids going down from the first pass's
// oldest message rather than over its whole lists: a phrase of common words (which the index
// answers by reading every one of its trigrams' lists, about 30 ms over a million messages) costs
// only the slice of the lists in the spans. Where rowids follow creation time (messages stored as
// they arrive) the chat's newest matches lie in the first span. That is checked, not assumed: the
// spans' matches are the answer only when the chat's (chat_id, created_at) index holds no message
// as new as the last one taken that lies outside the spans. Otherwise, and when the spans would
// grow past kSpanBudget messages of the chat, the index is asked for the rowids outside the spans.
QList<Message> ChatStore::_searchOlderInChat(const QString &viewer, const QString &chatId, const QString &pattern,
                                             const QString &match, const RecentEdge &edge, int wanted,
                                             int foundInWindow)
{
    // A first span is sized for about 1.25 times the matches still wanted at the rate the first
    // pass saw, at least kMinSpan and at most kMaxSpan messages of the chat.
    constexpr int64_t kMinSpan = 1024;
    constexpr int64_t kMaxSpan = 65536;
    constexpr int64_t kSpanBudget = 131072;

    struct Key
    {
        int64_t createdAt;
        int64_t rowid;
    };
    std::vector<Key> keys;
    Statement span = _db.cached("SELECT m.rowid, m.created_at FROM messages m WHERE m.rowid IN "
                                "(SELECT rowid FROM message_search WHERE message_search MATCH ?6 "
                                "AND rowid >= ?4 AND rowid <= ?5) "
                                "AND +m.chat_id = ?3 AND +m.created_at < ?2 AND " VARNEL_SEARCH_LIKE);
    const auto collect = [&](int64_t from, int64_t to) {
        if (from > to)
            return;
        span.bind(pattern, edge.createdAt, chatId, from, to, match);
        while (span.next())
            keys.push_back(Key{span.int64(1), span.int64(0)});
    };
    const auto newerFirst = [](const Key &a, const Key &b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.rowid > b.rowid;
    };

    // How many rowids hold one message of the chat near its newest ones (1 when the chat's
    // messages were stored one after another), from the first pass's window.
    Statement newest = _db.cached("SELECT rowid FROM messages INDEXED BY messages_chat_created WHERE chat_id = ? "
                                  "ORDER BY created_at DESC LIMIT 1");
    newest.bind(chatId);
    const int64_t newestRowid = newest.next() ? newest.int64(0) : edge.rowid;
    newest.reset();
    const double spread = std::max(1.0, double(newestRowid - edge.rowid + 1) / double(kChatWindow));

    // Below the table's first rowid a span holds nothing: the span that reaches it takes all below.
    Statement first = _db.cached("SELECT min(rowid) FROM messages");
    first.next();
    const int64_t firstRowid = first.int64(0);
    first.reset();

    const int64_t hi = edge.rowid;
    int64_t lo = hi + 1; // the spans read so far: [lo, hi]
    int64_t chatRowsRead = 0;
    int64_t chatRows = std::clamp<int64_t>(int64_t(1.25 * wanted * kChatWindow / std::max(foundInWindow, 1)),
                                           kMinSpan, kMaxSpan);
    bool complete = false; // keys hold every match of the chat older than the window
    while (true) {
        const int64_t width = std::max<int64_t>(1, int64_t(double(chatRows) * spread));
        const int64_t from = lo > INT64_MIN + width && lo - width > firstRowid ? lo - width : INT64_MIN;
        collect(from, lo - 1);
        lo = from;
        chatRowsRead += chatRows;
        if (int(keys.size()) >= wanted) {
            std::nth_element(keys.begin(), keys.begin() + (wanted - 1), keys.end(), newerFirst);
            const int64_t oldestTaken = keys[size_t(wanted - 1)].createdAt;
            Statement outside = _db.cached(
                "SELECT EXISTS (SELECT 1 FROM messages INDEXED BY messages_chat_created WHERE chat_id = ?1 "
                "AND created_at >= ?2 AND created_at < ?3 AND rowid NOT BETWEEN ?4 AND ?5)");
            outside.bind(chatId, oldestTaken, edge.createdAt, lo, hi);
            outside.next();
            complete = outside.int64(0) == 0;
            outside.reset();
            break;
        }
        if (lo == INT64_MIN)
            break;
        // The next span from the rate seen so far, when the budget allows it.
        const double rate = double(std::max<size_t>(keys.size(), 1)) / double(chatRowsRead);
        chatRows = std::max<int64_t>(chatRows, int64_t(1.25 * double(wanted - int(keys.size())) / rate));
        if (chatRowsRead + chatRows > kSpanBudget)
            break;
    }
    if (!complete) {
        if (lo > INT64_MIN)
            collect(INT64_MIN, lo - 1);
        if (hi < INT64_MAX)
            collect(hi + 1, INT64_MAX);
    }
    const size_t taken = std::min(keys.size(), size_t(wanted));
    std::partial_sort(keys.begin(), keys.begin() + taken, keys.end(), newerFirst);

    if (taken == 0)
        return {};
    const QList<ChatMember> members = _members(chatId);
    Statement row = _db.cached(VARNEL_SEARCH_SELECT "WHERE m.rowid = ?");
    QList<Message> out;
    out.reserve(qsizetype(taken));
    for (size_t i = 0; i < taken; ++i) {
        row.bind(keys[i].rowid);
        if (!row.next())
            throw StateError(QStringLiteral("search: a found message vanished"));
        out.append(_message(row, viewer, members));
        row.reset();
    }
    return out;
}

std::optional<ChatStore::RecentEdge> ChatStore::_recentEdge(const std::optional<QString> &chatId, bool bounded)
{
    if (!bounded)
        return std::nullopt;
    Statement row = chatId ? _db.cached("SELECT created_at, rowid FROM messages INDEXED BY messages_chat_created "
                                        "WHERE chat_id = ? ORDER BY created_at DESC LIMIT 1 OFFSET ?")
                           : _db.cached("SELECT created_at, rowid FROM messages INDEXED BY messages_created "
                                        "ORDER BY created_at DESC LIMIT 1 OFFSET ?");
    if (chatId)
        row.bind(*chatId, kChatWindow - 1);
    else
        row.bind(kRecentWindow - 1);
    if (!row.next())
        return std::nullopt;
    const RecentEdge edge{.createdAt = row.int64(0), .rowid = row.int64(1)};
    row.reset();
    return edge;
}

QList<Message> ChatStore::_searchResults(Statement &rows, const QString &viewer)
{
    QHash<QString, QList<ChatMember>> membersOf;
    QList<Message> out;
    while (rows.next()) {
        const QString messageChat = rows.text(1);
        auto found = membersOf.find(messageChat);
        if (found == membersOf.end())
            found = membersOf.insert(messageChat, _members(messageChat));
        out.append(_message(rows, viewer, *found));
    }
    return out;
}
