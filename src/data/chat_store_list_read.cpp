// SPDX-License-Identifier: GPL-3.0-or-later
// A viewer's whole chat list read in slices of rowids, which run at once on several
// connections when the store has SliceReaders, else one after another here.
#include "data/chat_store.h"

#include "data/chat_store_sql.h"
#include "data/chat_tails.h"
#include "data/database.h"

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::string_view bytesOf(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// Each table is read in this many spans a slice, which the slices take in turn: one that
// finishes early takes the next, so a slow core (one whose sibling thread is busy) holds the
// read up by a small span instead of a whole slice.
constexpr int kSpansPerSlice = 4;

// The span-th of `spans` spans of rowids up to `last`; the first and the last span are
// open-ended, so that together they hold every row whatever its rowid.
std::pair<int64_t, int64_t> spanOf(int64_t last, int span, int spans)
{
    const int64_t from = span == 0 ? std::numeric_limits<int64_t>::min() : last * span / spans + 1;
    const int64_t to = span == spans - 1 ? std::numeric_limits<int64_t>::max() : last * (span + 1) / spans;
    return {from, to};
}

// One table's spans as the slices read them: what each span gave, and which slice read it, so
// that the slice which allocated a span's rows frees them.
template <typename Part>
class Spans
{
public:
    explicit Spans(int count) : _parts(size_t(count)), _readBy(size_t(count), -1) { }

    int count() const { return int(_parts.size()); }
    // The next span nobody has taken, marked as the slice's; none when all are taken.
    std::optional<int> take(int slice)
    {
        const int span = _next.fetch_add(1, std::memory_order_relaxed);
        if (span >= count())
            return std::nullopt;
        _readBy[size_t(span)] = slice;
        return span;
    }
    Part &operator[](int span) { return _parts[size_t(span)]; }
    std::vector<Part> &parts() { return _parts; }
    void freeReadBy(int slice)
    {
        for (size_t span = 0; span < _parts.size(); ++span) {
            if (_readBy[span] == slice)
                _parts[span] = {};
        }
    }

private:
    std::vector<Part> _parts;
    std::vector<int> _readBy;
    std::atomic<int> _next = 0;
};

// One turn of the slices, each reading spans until none is left.
template <typename Part, typename Read>
void eachSpan(const SliceReaders::Each &each, Spans<Part> &spans, const Read &read)
{
    each([&spans, &read](int slice, ChatStore &store) {
        while (const std::optional<int> span = spans.take(slice))
            read(store, *span);
    });
}

int64_t lastRowid(AppDatabase &db, const char *sql)
{
    Statement row = db.cached(sql);
    row.next();
    return row.int64(0);
}

} // namespace

// Lookups are keyed by views of the ids' stored bytes, with the standard library's hash: no
// text is made for an id that only serves a lookup, and Qt's seeded hash of a short key is
// several times slower on some processors; these run 45,000 times a list.
struct ChatStore::WholeListRead
{
    struct ChatMembers
    {
        QByteArray chatId;
        QList<ChatMember> members;
    };

    WholeListRead(QString viewerId, int sliceCount)
        : viewer(std::move(viewerId)), slices(sliceCount), usersRead(spanCount()), membersRead(spanCount()),
          rowsRead(spanCount())
    {
    }

    int spanCount() const { return slices == 1 ? 1 : slices * kSpansPerSlice; }

    // The users a span read, with their ids' stored bytes side by side in one block: 45,000
    // look-ups compare their keys, which spread over 5,000 small allocations missed the cache
    // on most of them.
    struct UsersPart
    {
        std::string ids;
        std::vector<size_t> idEnds;
        std::vector<UserProfile> profiles;
    };

    void indexUsers()
    {
        size_t count = 0;
        for (const UsersPart &span : usersRead.parts())
            count += span.profiles.size();
        users.reserve(count);
        for (const UsersPart &span : usersRead.parts()) {
            size_t from = 0;
            for (size_t i = 0; i < span.profiles.size(); ++i) {
                users.emplace(std::string_view(span.ids).substr(from, span.idEnds[i] - from), &span.profiles[i]);
                from = span.idEnds[i];
            }
        }
    }

    // A chat's memberships in rowid order: the spans' parts one after the other.
    void joinMembers()
    {
        members.reserve(membersRead[0].size() * size_t(membersRead.count()));
        for (auto &span : membersRead.parts()) {
            for (ChatMembers &chat : span) {
                const auto [joined, fresh] = members.emplace(bytesOf(chat.chatId), &chat.members);
                if (!fresh)
                    joined->second->append(std::move(chat.members));
            }
        }
    }

    void freeReadBy(int slice)
    {
        usersRead.freeReadBy(slice);
        membersRead.freeReadBy(slice);
        rowsRead.freeReadBy(slice);
    }

    QString viewer;
    int slices;
    bool hidesAny = false;
    // Whether the rows come from the chats' kept tails: once every chat's tail is kept.
    bool fromTails = false;
    int64_t lastUser = 0;
    int64_t lastMembership = 0;
    int64_t lastChat = 0;
    Spans<UsersPart> usersRead;
    std::unordered_map<std::string_view, const UserProfile *> users;
    Spans<std::vector<ChatMembers>> membersRead;
    std::unordered_map<std::string_view, QList<ChatMember> *> members;
    // Each chat's members as the last whole read built them.
    const QHash<int64_t, QList<ChatMember>> *before = nullptr;
    Spans<QList<ChatListRow>> rowsRead;
};

QList<ChatListRow> ChatStore::_chatListRows(const QString &viewer)
{
    QList<ChatListRow> rows;
    const auto inSlices = [this, &viewer, &rows](const SliceReaders::Each &each) {
        rows = _chatListRowsIn(viewer, _sliceReaders->slices(), each);
    };
    if (_sliceReaders && _sliceReaders->onOneSnapshot(_db, *this, inSlices))
        return rows;
    // Alone, its statements still read one state of the file.
    const SliceReaders::Each here([this](const SliceReaders::SliceJob &job) { job(0, *this); });
    return _db.read([this, &viewer, &here] { return _chatListRowsIn(viewer, 1, here); });
}

QList<ChatListRow> ChatStore::_chatListRowsIn(const QString &viewer, int slices, const SliceReaders::Each &each)
{
    // Shared with the slices' end job, which runs after this returns.
    const auto shared = std::make_shared<WholeListRead>(viewer, slices);
    WholeListRead &read = *shared;
    Statement hides = _db.cached("SELECT EXISTS (SELECT 1 FROM hidden_messages WHERE viewer = ?)");
    hides.bind(viewer);
    hides.next();
    read.hidesAny = hides.int64(0) == 1;
    hides.reset();
    read.fromTails = chat_tails::complete(_db);
    read.lastUser = lastRowid(_db, "SELECT COALESCE(max(rowid), 0) FROM users");
    read.lastMembership = lastRowid(_db, "SELECT COALESCE(max(rowid), 0) FROM chat_members");
    read.lastChat = lastRowid(_db, "SELECT COALESCE(max(rowid), 0) FROM chats");

    eachSpan(each, read.usersRead, [&read](ChatStore &store, int span) { store._readUsers(read, span); });
    read.indexUsers();
    eachSpan(each, read.membersRead, [&read](ChatStore &store, int span) { store._readMembers(read, span); });
    read.joinMembers();
    read.before = &_listedMembers;
    eachSpan(each, read.rowsRead, [&read](ChatStore &store, int span) { store._readChatRows(read, span); });

    qsizetype chats = 0;
    for (const QList<ChatListRow> &span : read.rowsRead.parts())
        chats += span.size();
    QList<ChatListRow> out;
    out.reserve(chats);
    QHash<int64_t, QList<ChatMember>> listed;
    listed.reserve(chats);
    for (QList<ChatListRow> &span : read.rowsRead.parts()) {
        for (ChatListRow &row : span) {
            listed.insert(row.rowid, row.chat.members);
            out.append(std::move(row));
        }
    }
    _listedMembers = std::move(listed);
    // Each slice frees what it made, on its own thread, where the allocator takes it back quickest.
    each.atEnd([shared](int slice, ChatStore &) { shared->freeReadBy(slice); });
    return out;
}

void ChatStore::_readUsers(WholeListRead &read, int span)
{
    const auto [from, to] = spanOf(read.lastUser, span, read.usersRead.count());
    Statement rows = _db.cached("SELECT " VARNEL_USER_COLUMNS " FROM users u WHERE u.rowid BETWEEN ?1 AND ?2");
    rows.bind(from, to);
    WholeListRead::UsersPart &users = read.usersRead[span];
    while (rows.next()) {
        const QByteArray id = rows.utf8View(0);
        users.ids.append(id.constData(), size_t(id.size()));
        users.idEnds.push_back(users.ids.size());
        users.profiles.push_back(_user(rows, 0));
    }
}

void ChatStore::_readMembers(WholeListRead &read, int span)
{
    const auto [from, to] = spanOf(read.lastMembership, span, read.membersRead.count());
    // A whole-table scan: joining users per membership row, or filtering the rows by chat in
    // SQL, costs several times more. Rowid order is the order each chat's list keeps.
    Statement rows = _db.cached("SELECT cm.chat_id, cm.user_id, cm.role = 'member', cm.role, cm.last_read_seq, "
                                "cm.last_delivered_seq FROM chat_members cm WHERE cm.rowid BETWEEN ?1 AND ?2 "
                                "ORDER BY cm.rowid");
    rows.bind(from, to);
    const QString defaultRole = MemberOptions{}.role;
    auto &chats = read.membersRead[span];
    std::unordered_map<std::string_view, size_t> chatAt;
    // A chat's memberships mostly follow one another: look its list up only when the chat changes.
    size_t current = 0;
    bool any = false;
    while (rows.next()) {
        const QByteArray chatId = rows.utf8View(0);
        if (!any || bytesOf(chatId) != bytesOf(chats[current].chatId)) {
            const auto found = chatAt.find(bytesOf(chatId));
            if (found != chatAt.end()) {
                current = found->second;
            } else {
                current = chats.size();
                chats.push_back({.chatId = QByteArray(chatId.constData(), chatId.size()), .members = {}});
                chatAt.emplace(bytesOf(chats.back().chatId), current);
            }
            any = true;
        }
        const QByteArray userId = rows.utf8View(1);
        const auto user = read.users.find(bytesOf(userId));
        const bool known = user != read.users.end();
        // Each copy of a shared profile's text counts on memory that other slices count on too:
        // the id is copied only where the member keeps it.
        ChatMember member{
            .userId = known ? user->second->id : rows.text(1),
            .role = rows.int64(2) == 1 ? defaultRole : rows.text(3),
            .lastReadSeq = rows.int64(4),
            .lastDeliveredSeq = rows.int64(5),
            .user = {},
        };
        member.user = known ? *user->second : chat_store_rows::unknownUser(member.userId);
        chats[current].members.append(std::move(member));
    }
}

void ChatStore::_readChatRows(WholeListRead &read, int span)
{
    const auto [from, to] = spanOf(read.lastChat, span, read.rowsRead.count());
#define VARNEL_CHAT_LIST_SPAN "WHERE c.rowid BETWEEN ?2 AND ?3"
    Statement rows = read.fromTails  ? _db.cached(VARNEL_CHAT_SELECT_FROM_TAILS VARNEL_CHAT_LIST_SPAN)
                     : read.hidesAny ? _db.cached(VARNEL_CHAT_SELECT VARNEL_CHAT_LIST_SPAN)
                                     : _db.cached(VARNEL_CHAT_SELECT_NOTHING_HIDDEN VARNEL_CHAT_LIST_SPAN);
#undef VARNEL_CHAT_LIST_SPAN
    rows.bind(read.viewer, from, to);
    QList<ChatListRow> &out = read.rowsRead[span];
    while (rows.next()) {
        const auto found = read.members.find(bytesOf(rows.utf8View(0)));
        QList<ChatMember> members = found != read.members.end() ? *found->second : QList<ChatMember>();
        // Members equal to the last whole read's are handed out as that read's own list: whoever
        // compares the two reads' rows sees the same list at once.
        const auto before = read.before->constFind(rows.int64(rows.columnCount() - 1));
        if (before != read.before->cend() && *before == members)
            members = *before;
        // A tail the viewer hid: this chat's last message is found among its messages.
        if (read.fromTails && chat_store_rows::flag(rows, rows.columnCount() - kChatListKeys - 1)) {
            if (std::optional<ChatListRow> again = _chatListRow(rows.text(0), read.viewer, std::move(members)))
                out.append(std::move(*again));
            continue;
        }
        out.append(_listed(rows, read.viewer, std::move(members)));
    }
}
