// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/time.h"
#include "data/chat_store_sql.h"
#include "data/database.h"
#include "data/search_index.h"

#include <algorithm>
#include <set>

namespace {

// One more than the paging key of an unsequenced message.
constexpr int64_t kNoUpperBound = 9007199254740992LL;
// The paging key of an unsequenced message.
constexpr int64_t kUnsequencedKey = kNoUpperBound - 1;
constexpr int kSharedLimit = 300;
constexpr int kSearchLimit = 100;
// How many of the newest messages search reads before it asks the whole history.
constexpr int kRecentWindow = 3000;

// The query taken literally inside a LIKE pattern with "\" as its escape character.
QString escapeLike(QString s)
{
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'%', QStringLiteral("\\%"));
    s.replace(u'_', QStringLiteral("\\_"));
    return s;
}

// Parameters of every search statement: ?1 the pattern (or the MATCH query), ?2 the viewer,
// ?3 the chat or NULL, ?4 the oldest creation time to read. Ties in time go by rowid, so
// that every way of searching gives the same rows in the same order.
#define VARNEL_SEARCH_SELECT "SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m "
#define VARNEL_SEARCH_LIKE "m.text_lower LIKE ?1 ESCAPE '\\' AND m.deleted = 0"
#define VARNEL_SEARCH_IN_MY_CHATS "m.chat_id IN (SELECT cm.chat_id FROM chat_members cm WHERE cm.user_id = ?2)"
#define VARNEL_SEARCH_ORDER " ORDER BY m.created_at DESC, m.rowid DESC LIMIT 100"

#define VARNEL_SHARED_SELECT \
    "SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m WHERE m.chat_id = ?1 AND " VARNEL_VISIBLE_TO("?2") " AND "
#define VARNEL_SHARED_ORDER " ORDER BY m.created_at DESC LIMIT ?3"
#define VARNEL_HAS_ATTACHMENT(condition) \
    "EXISTS (SELECT 1 FROM attachments a WHERE a.message_id = m.id AND (" condition "))"

const char *sharedSql(SharedKind kind)
{
    switch (kind) {
    case SharedKind::media:
        return VARNEL_SHARED_SELECT VARNEL_HAS_ATTACHMENT("a.mime LIKE 'image/%' OR a.mime LIKE 'video/%'")
            VARNEL_SHARED_ORDER;
    case SharedKind::files:
        return VARNEL_SHARED_SELECT VARNEL_HAS_ATTACHMENT(
            "NOT (a.mime LIKE 'image/%' OR a.mime LIKE 'video/%' OR a.mime LIKE 'audio/%')") VARNEL_SHARED_ORDER;
    case SharedKind::links:
        return VARNEL_SHARED_SELECT
            "(m.text_lower LIKE '%http://%' OR m.text_lower LIKE '%https://%' OR m.text_lower LIKE '%www.%')"
            VARNEL_SHARED_ORDER;
    case SharedKind::audio:
        return VARNEL_SHARED_SELECT VARNEL_HAS_ATTACHMENT("a.mime LIKE 'audio/%'") VARNEL_SHARED_ORDER;
    }
    throw ArgumentError(QStringLiteral("unknown shared kind"));
}

} // namespace

QList<Message> ChatStore::listMessages(const QString &chatId, const QString &viewer, std::optional<int64_t> beforeSeq,
                                       int limit)
{
    const QList<ChatMember> members = _members(chatId);
    // Unsequenced messages first, then the sequenced ones: two queries, so that each walks the
    // (chat_id, seq) index instead of sorting the whole chat by a computed key.
    const int64_t upper = beforeSeq.value_or(kNoUpperBound);
    QList<Message> page;
    if (upper > kUnsequencedKey) {
        Statement rows = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m INDEXED BY messages_chat_seq WHERE m.chat_id = ?1 AND "
                                    "m.seq = 0 AND " VARNEL_VISIBLE_TO("?2") " ORDER BY m.created_at DESC LIMIT ?3");
        rows.bind(chatId, viewer, limit);
        page = _messages(rows, viewer, members);
    }
    if (page.size() < limit) {
        Statement rows = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m WHERE m.chat_id = ?1 AND "
                                    "m.seq <> 0 AND m.seq < ?3 AND " VARNEL_VISIBLE_TO("?2")
                                    " ORDER BY m.seq DESC, m.created_at DESC LIMIT ?4");
        rows.bind(chatId, viewer, upper, limit - page.size());
        page.append(_messages(rows, viewer, members));
    }
    std::reverse(page.begin(), page.end());
    return page;
}

QList<Message> ChatStore::pinnedMessages(const QString &chatId, const QString &viewer)
{
    const QList<ChatMember> members = _members(chatId);
    Statement rows = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m "
                                "WHERE m.chat_id = ? AND m.pinned = 1 AND m.deleted = 0 "
                                "ORDER BY m.seq DESC, m.created_at DESC");
    rows.bind(chatId);
    return _messages(rows, viewer, members);
}

QList<Message> ChatStore::sharedMessages(const QString &viewer, const QString &chatId, SharedKind kind)
{
    const QList<ChatMember> members = _members(chatId);
    Statement rows = _db.cached(sharedSql(kind));
    rows.bind(chatId, viewer, kSharedLimit);
    return _messages(rows, viewer, members);
}

QList<Message> ChatStore::searchMessages(const QString &viewer, const QString &query,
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
        const std::optional<int64_t> cutoff = _recentCutoff(chatId, !chatId || matchable);
        rows.emplace(chatId ? _db.cached(VARNEL_SEARCH_SELECT "INDEXED BY messages_chat_created "
                                         "WHERE m.chat_id = ?3 AND m.created_at >= ?4 AND " VARNEL_SEARCH_LIKE
                                         VARNEL_SEARCH_ORDER)
                            : _db.cached(VARNEL_SEARCH_SELECT "INDEXED BY messages_created WHERE m.created_at >= ?4 "
                                         "AND " VARNEL_SEARCH_LIKE " AND " VARNEL_SEARCH_IN_MY_CHATS
                                         VARNEL_SEARCH_ORDER));
        rows->bind(pattern, viewer, chatId, cutoff.value_or(INT64_MIN));
        QList<Message> found = _searchResults(*rows, viewer);
        if (found.size() == kSearchLimit || !cutoff)
            return found;
    }
    if (matchable) {
        rows.emplace(_db.cached(VARNEL_SEARCH_SELECT "WHERE m.rowid IN (SELECT rowid FROM message_search "
                                "WHERE message_search MATCH ?1) AND m.deleted = 0 "
                                "AND (?3 IS NULL OR m.chat_id = ?3) AND " VARNEL_SEARCH_IN_MY_CHATS
                                VARNEL_SEARCH_ORDER));
        rows->bind(search_index::matchQuery(needle), viewer, chatId);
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

std::optional<int64_t> ChatStore::_recentCutoff(const std::optional<QString> &chatId, bool bounded)
{
    if (!bounded)
        return std::nullopt;
    Statement row = chatId ? _db.cached("SELECT created_at FROM messages INDEXED BY messages_chat_created "
                                        "WHERE chat_id = ? ORDER BY created_at DESC LIMIT 1 OFFSET ?")
                           : _db.cached("SELECT created_at FROM messages INDEXED BY messages_created "
                                        "ORDER BY created_at DESC LIMIT 1 OFFSET ?");
    if (chatId)
        row.bind(*chatId, kRecentWindow - 1);
    else
        row.bind(kRecentWindow - 1);
    if (!row.next())
        return std::nullopt;
    const int64_t cutoff = row.int64(0);
    row.reset();
    return cutoff;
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

QList<QDate> ChatStore::messageDays(const QString &chatId, const QString &viewer)
{
    Statement rows = _db.cached("SELECT DISTINCT m.created_at FROM messages m WHERE m.chat_id = ?1 AND "
                                VARNEL_VISIBLE_TO("?2"));
    rows.bind(chatId, viewer);
    std::set<QDate> days;
    while (rows.next())
        days.insert(timeutil::fromMs(rows.int64(0)).date());
    return QList<QDate>(days.begin(), days.end());
}

std::optional<QString> ChatStore::firstMessageOn(const QString &chatId, const QString &viewer, const QDateTime &day)
{
    Statement row = _db.cached("SELECT m.id FROM messages m WHERE m.chat_id = ?1 AND " VARNEL_VISIBLE_TO("?2")
                               " AND m.created_at >= ?3 ORDER BY m.created_at, m.seq LIMIT 1");
    row.bind(chatId, viewer, timeutil::toMs(day));
    if (!row.next())
        return std::nullopt;
    return row.text(0);
}

std::optional<int64_t> ChatStore::countSince(const QString &chatId, const QString &viewer, const QDateTime &day)
{
    Statement first = _db.cached("SELECT min(seq) FROM messages WHERE chat_id = ? AND seq > 0 AND created_at >= ?");
    first.bind(chatId, timeutil::toMs(day));
    first.next();
    const std::optional<int64_t> since = first.optInt64(0);
    if (!since)
        return std::nullopt;
    Statement count = _db.cached("SELECT count(*) FROM messages m WHERE m.chat_id = ?1 AND " VARNEL_VISIBLE_TO("?2")
                                 " AND (m.seq = 0 OR m.seq >= ?3)");
    count.bind(chatId, viewer, *since);
    count.next();
    return count.int64(0);
}

std::optional<SeqAt> ChatStore::oldest(const QString &chatId)
{
    Statement row = _db.cached("SELECT seq, created_at FROM messages WHERE chat_id = ? AND seq > 0 "
                               "ORDER BY seq LIMIT 1");
    row.bind(chatId);
    if (!row.next())
        return std::nullopt;
    return SeqAt{.seq = row.int64(0), .createdAt = timeutil::fromMs(row.int64(1))};
}
