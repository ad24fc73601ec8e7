// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/chat_store.h"

#include "core/errors.h"
#include "core/text.h"
#include "core/time.h"
#include "data/chat_store_sql.h"
#include "data/database.h"

#include <algorithm>
#include <set>

namespace {

// One more than the paging key of an unsequenced message.
constexpr int64_t kNoUpperBound = 9007199254740992LL;
// The paging key of an unsequenced message.
constexpr int64_t kUnsequencedKey = kNoUpperBound - 1;
constexpr int kSharedLimit = 300;

// Ends in AND, so a condition must follow. The parameters are numbered because the pieces are
// joined in varying combinations: ?1 is the chat, ?2 the viewer and ?3 the limit used by
// VARNEL_SHARED_ORDER.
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
        // The NOT applies to each attachment, not to the message: one carrying both a photo and a
        // PDF is listed under media and under files. A message without attachments is in neither.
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

// Returns a page with the oldest message first. beforeSeq is exclusive: 120 gives messages
// numbered 119 and lower.
QList<Message> ChatStore::listMessages(const QString &chatId, const QString &viewer, std::optional<int64_t> beforeSeq,
                                       int limit)
{
    const QList<ChatMember> members = _members(chatId);
    // Unsequenced messages first, then the sequenced ones: two queries, so that each walks the
    // (chat_id, seq) index instead of sorting the whole chat by a computed key.
    const int64_t upper = beforeSeq.value_or(kNoUpperBound);
    QList<Message> page;
    // Unsequenced messages count as the newest, so they belong only to a page without an upper
    // bound. A beforeSeq of 120 is far below kUnsequencedKey and skips them, so they are not
    // repeated on older pages.
    if (upper > kUnsequencedKey) {
        Statement rows = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m INDEXED BY messages_chat_seq WHERE m.chat_id = ?1 AND "
                                    "m.seq = 0 AND " VARNEL_VISIBLE_TO("?2") " ORDER BY m.created_at DESC LIMIT ?3");
        rows.bind(chatId, viewer, limit);
        page = _messages(rows, viewer, members);
    }
    // Sequenced messages fill what is left: with a limit of 50 and 3 unsequenced found, 47 are
    // asked for.
    if (page.size() < limit) {
        Statement rows = _db.cached("SELECT " VARNEL_MESSAGE_COLUMNS " FROM messages m WHERE m.chat_id = ?1 AND "
                                    "m.seq <> 0 AND m.seq < ?3 AND " VARNEL_VISIBLE_TO("?2")
                                    " ORDER BY m.seq DESC, m.created_at DESC LIMIT ?4");
        rows.bind(chatId, viewer, upper, limit - page.size());
        page.append(_messages(rows, viewer, members));
    }
    // Both queries run newest first so that LIMIT keeps the newest. Reversing the joined list puts
    // the unsequenced ones at its end.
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

QList<QDate> ChatStore::messageDays(const QString &chatId, const QString &viewer)
{
    // DISTINCT only merges equal timestamps. Many different ones can fall on the same day, and the
    // set folds those together and sorts the days in ascending order.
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
    // There is no upper bound: when the day itself has no visible message, the first later one is
    // returned. The result is empty only when nothing visible follows.
    Statement row = _db.cached("SELECT m.id FROM messages m WHERE m.chat_id = ?1 AND " VARNEL_VISIBLE_TO("?2")
                               " AND m.created_at >= ?3 ORDER BY m.created_at, m.seq LIMIT 1");
    row.bind(chatId, viewer, timeutil::toMs(day));
    if (!row.next())
        return std::nullopt;
    return row.text(0);
}

std::optional<int64_t> ChatStore::countSince(const QString &chatId, const QString &viewer, const QDateTime &day)
{
    // Deleted and hidden messages count here, since this only finds the sequence number where the
    // day begins. An aggregate yields a row even without matches, so next() needs no check; min is
    // then NULL and the result is empty.
    Statement first = _db.cached("SELECT min(seq) FROM messages WHERE chat_id = ? AND seq > 0 AND created_at >= ?");
    first.bind(chatId, timeutil::toMs(day));
    first.next();
    const std::optional<int64_t> since = first.optInt64(0);
    if (!since)
        return std::nullopt;
    // Unsequenced messages are counted whatever their date, in line with listMessages, which
    // places them after all others. If the day begins at 12 and 12, 13, 14 and one unsequenced
    // message are visible, the count is 4.
    Statement count = _db.cached("SELECT count(*) FROM messages m WHERE m.chat_id = ?1 AND " VARNEL_VISIBLE_TO("?2")
                                 " AND (m.seq = 0 OR m.seq >= ?3)");
    count.bind(chatId, viewer, *since);
    count.next();
    return count.int64(0);
}

std::optional<SeqAt> ChatStore::oldest(const QString &chatId)
{
    // Looks at sequenced messages only, but deleted and hidden ones included, so this is the
    // lowest number stored, not the oldest message a viewer sees.
    Statement row = _db.cached("SELECT seq, created_at FROM messages WHERE chat_id = ? AND seq > 0 "
                               "ORDER BY seq LIMIT 1");
    row.bind(chatId);
    if (!row.next())
        return std::nullopt;
    return SeqAt{.seq = row.int64(0), .createdAt = timeutil::fromMs(row.int64(1))};
}
