// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_list_model.h"

#include "core/time.h"
#include "message_runs.h"
#include "message_values.h"
#include "ui/format/time_format.h"

namespace {

// Turns a window of messages into list rows and brings the shown rows in line with it through the
// smallest notifications the model can give. A reload indexes the shown ids, builds a full set of
// fresh rows, drops the rows the window lost, then walks the fresh rows from 0, updating, moving
// or inserting until both lists agree. The id index, the kept flags and the fresh buffer are
// shared between these steps, so their order matters. Views read the result through data(), which
// builds the nested maps on first read and keeps them until their source changes.
bool sameAttachments(const QList<Attachment> &a, const QList<Attachment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].mime != b[i].mime || a[i].size != b[i].size
            || a[i].localPath != b[i].localPath || a[i].remoteId != b[i].remoteId)
            return false;
    }
    return true;
}

bool sameReactions(const QList<Reaction> &a, const QList<Reaction> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].userId != b[i].userId || a[i].emoji != b[i].emoji)
            return false;
    }
    return true;
}

// Everything a bubble shows of a message.
bool sameMessage(const Message &a, const Message &b)
{
    return a.id == b.id && a.seq == b.seq && a.senderId == b.senderId && a.kind == b.kind && a.text == b.text
           && a.replyToId == b.replyToId && a.forwardedFromId == b.forwardedFromId && a.createdAt == b.createdAt
           && a.editedAt == b.editedAt && a.deleted == b.deleted && a.pinned == b.pinned && a.status == b.status
           && a.encrypted == b.encrypted && a.decryptFailed == b.decryptFailed
           && sameAttachments(a.attachments, b.attachments) && sameReactions(a.reactions, b.reactions);
}

// When either side is missing, the two match only if both are, so a profile that arrives later
// counts as a change.
bool sameUser(const std::optional<UserProfile> &a, const std::optional<UserProfile> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->id == b->id && a->username == b->username && a->displayName == b->displayName && a->bio == b->bio
           && a->avatarPath == b->avatarPath && a->emojiStatus == b->emojiStatus;
}

bool sameReply(const std::optional<Message> &a, const std::optional<Message> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return sameMessage(*a, *b);
}

} // namespace

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) { }

// Must run before _buildRows, which looks up old rows here and marks the ones it meets. Afterwards
// a flag still false means the window no longer has that row.
void MessageListModel::_indexRows()
{
    _rowOfId.clear();
    _rowOfId.reserve(_rows.size());
    for (int i = 0; i < int(_rows.size()); ++i)
        _rowOfId.insert(_rows[i].message.id, i);
    _kept.fill(false, _rows.size());
}

// Fills _fresh without touching _rows, so no notification is needed yet. The first pass collects a
// date and a time per message in window order, and the second compares neighbours through them
// while writing the rows in reverse.
void MessageListModel::_buildRows(const QList<Message> &window, const MessageListContext &context)
{
    const Clock &clock = _clock ? *_clock : Clock::system();
    const auto userOf = [&context](const QString &id) -> std::optional<UserProfile> {
        if (!context.users)
            return std::nullopt;
        const auto it = context.users->constFind(id);
        return it == context.users->cend() ? std::nullopt : std::optional<UserProfile>(*it);
    };
    QList<Row> &rows = _fresh;
    rows.clear();
    const qsizetype n = window.size();
    rows.reserve(n);
    // Local dates and times in ms cost time-zone lookups: made for the messages new to the
    // window, the rows already shown keep theirs.
    QList<QDate> days;
    QList<int64_t> times;
    days.reserve(n);
    times.reserve(n);
    for (const Message &m : window) {
        const auto shown = _rowOfId.constFind(m.id);
        if (shown != _rowOfId.cend()) {
            // Marked before the time is compared: a message whose creation time changed still
            // keeps its row, and only its date and milliseconds are worked out again.
            _kept[*shown] = true;
            const Row &row = _rows[*shown];
            if (row.message.createdAt == m.createdAt) {
                days.append(row.day);
                times.append(row.createdMs);
                continue;
            }
        }
        days.append(m.createdAt.toLocalTime().date());
        times.append(m.createdAt.toMSecsSinceEpoch());
    }
    // Takes window indexes, not row numbers, with the older message first. The day check comes on
    // top of sender and distance, so messages at 23:59 and 00:01 fall into separate runs.
    const auto continues = [&window, &days, &times](qsizetype earlier, qsizetype later) {
        return days[earlier] == days[later]
               && sameRunWithin(window[earlier], times[earlier], window[later], times[later]);
    };
    // Newest first: row i shows window[n - 1 - i].
    for (qsizetype i = 0; i < n; ++i) {
        // With three messages, row 0 takes window[2] and row 2 takes window[0]. The older
        // neighbour is therefore at - 1 here, but the next higher row in the list.
        const qsizetype at = n - 1 - i;
        const Message &m = window[at];
        Row row;
        row.message = m;
        row.isMine = m.senderId == context.meId;
        row.day = days[at];
        row.createdMs = times[at];
        // The oldest message has nothing before it to compare with, so it opens both a day and a
        // run. appendOlder corrects this once an older page shows what precedes it.
        row.newDay = at == 0 || days[at - 1] != days[at];
        row.firstInRun = at == 0 || row.newDay || !continues(at - 1, at);
        row.lastInRun = at + 1 == n || !continues(at, at + 1);
        row.showName = context.isGroup && row.firstInRun;
        if (row.newDay)
            row.dayLabel = formatDay(m.createdAt, clock);
        row.sender = userOf(m.senderId);
        // A reply whose target is not in refs keeps an empty replyTo and replyName, though
        // canTapReply stays true because it depends on the id alone.
        if (m.replyToId && context.refs) {
            const auto it = context.refs->constFind(*m.replyToId);
            if (it != context.refs->cend()) {
                row.replyTo = *it;
                if (const auto author = userOf(it->senderId))
                    row.replyName = author->displayName;
            }
        }
        if (m.forwardedFromId) {
            if (const auto author = userOf(*m.forwardedFromId))
                row.forwardedName = author->displayName;
        }
        rows.append(std::move(row));
    }
}

// Relies on _kept being indexed by the row numbers from before any removal. With flags {yes, no,
// no, yes, no} it removes row 4 first, then rows 1 to 2 in one notification, and each flag still
// matches its row when it is read.
void MessageListModel::_removeUnwanted()
{
    // As contiguous ranges from the far end so that earlier rows keep their numbers.
    for (int last = int(_rows.size()) - 1; last >= 0;) {
        if (_kept[last]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !_kept[first - 1])
            --first;
        beginRemoveRows({}, first, last);
        _rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

// Between the steps _rows may differ from the window, but each change is announced around the
// matching edit of _rows, so views see consistent counts. Rows [C, A] against fresh [D, C, B, A]
// give an insert at 0, C updated in place, an insert at 2 and A updated in place.
void MessageListModel::apply(const QList<Message> &window, const MessageListContext &context)
{
    _indexRows();
    _buildRows(window, context);
    QList<Row> &fresh = _fresh;
    if (_rows.isEmpty()) {
        // An empty fill must stop here, since the insert range would otherwise run from 0 to -1.
        if (fresh.isEmpty())
            return;
        beginInsertRows({}, 0, int(fresh.size()) - 1);
        _rows = std::move(fresh);
        endInsertRows();
        fresh = QList<Row>();
        return;
    }

    // Has to come before the walk: once only wanted rows remain, the walk never has to delete, and
    // nothing is left over behind the last fresh row.
    _removeUnwanted();
    // The ids shown before the removals: every one the window still has is still shown.
    const QHash<QString, int> &present = _rowOfId;
    for (int i = 0; i < int(fresh.size());) {
        const QString &id = fresh[i].message.id;
        if (i < _rows.size() && _rows[i].message.id == id) {
            _update(i, std::move(fresh[i]));
            ++i;
            continue;
        }
        if (present.contains(id)) {
            // Moved: an order change (a message got its sequence number).
            int from = i + 1;
            // The search needs no bound as long as the window lists each id once: the rows before
            // i are already settled with other ids, and this one survived the removals, so it must
            // lie further on.
            while (_rows[from].message.id != id)
                ++from;
            // The row moves up, so the destination i is the row it lands in front of. For [A, B,
            // C] becoming [C, A, B], C moves from 2 to 0, and A and B then match where they stand.
            beginMoveRows({}, from, from, {}, i);
            _rows.move(from, i);
            endMoveRows();
            _update(i, std::move(fresh[i]));
            ++i;
            continue;
        }
        // New rows, inserted as one block.
        int end = i + 1;
        while (end < fresh.size() && !present.contains(fresh[end].message.id))
            ++end;
        // The range is announced in final row numbers. Inserting at rising k keeps the block in
        // fresh order and pushes the old rows behind it.
        beginInsertRows({}, i, end - 1);
        for (int k = i; k < end; ++k)
            _rows.insert(k, std::move(fresh[k]));
        endInsertRows();
        i = end;
    }
    // Moved-from rows still hold what moving leaves; the memory stays for the next apply.
    fresh.clear();
}

// Expects page to hold only messages that are not shown yet, as no ids are compared. With rows [B,
// A] and page [X, Y] the window is [X, Y, A], giving fresh rows [A, Y, X]: A refreshes row 1, and
// Y and X become rows 2 and 3.
void MessageListModel::appendOlder(const QList<Message> &page, const MessageListContext &context)
{
    if (page.isEmpty())
        return;
    if (_rows.isEmpty()) {
        apply(page, context);
        return;
    }
    // Built after the page, the oldest row shown gets its ties to the page; its tie to the row
    // after it is not part of this window and stays as it was.
    QList<Message> window = page;
    window.append(_rows.last().message);
    // Emptied so that _buildRows finds no shown row. Otherwise it would use row numbers and flags
    // left from an earlier apply.
    _rowOfId.clear();
    _kept.clear();
    _buildRows(window, context);
    const int boundary = int(_rows.size()) - 1;
    // As the newest message of this small window the boundary row was built with lastInRun true,
    // so the shown value is put back before the comparison in _update.
    _fresh.first().lastInRun = _rows.last().lastInRun;
    _update(boundary, std::move(_fresh.first()));
    beginInsertRows({}, boundary + 1, boundary + int(page.size()));
    for (qsizetype k = 1; k < _fresh.size(); ++k)
        _rows.append(std::move(_fresh[k]));
    endInsertRows();
    _fresh.clear();
}

// Copies over only what differs and emits at most one dataChanged, without a role list, which
// tells views that any role may have changed. Each cached map is dropped together with the value
// it was built from, or data() would go on returning the old one.
void MessageListModel::_update(int row, Row &&fresh)
{
    Row &current = _rows[row];
    // Taken over silently because no role exposes them. They only serve the next _buildRows.
    current.day = fresh.day;
    current.createdMs = fresh.createdMs;
    bool changed = false;
    if (!sameMessage(current.message, fresh.message)) {
        current.message = std::move(fresh.message);
        current.messageMap = QVariant();
        changed = true;
    }
    if (!sameUser(current.sender, fresh.sender)) {
        current.sender = std::move(fresh.sender);
        current.senderMap = QVariant();
        changed = true;
    }
    if (!sameReply(current.replyTo, fresh.replyTo)) {
        current.replyTo = std::move(fresh.replyTo);
        current.replyMap = QVariant();
        changed = true;
    }
    if (current.isMine != fresh.isMine || current.showName != fresh.showName
        || current.firstInRun != fresh.firstInRun || current.lastInRun != fresh.lastInRun
        || current.newDay != fresh.newDay || current.dayLabel != fresh.dayLabel
        || current.replyName != fresh.replyName || current.forwardedName != fresh.forwardedName) {
        current.isMine = fresh.isMine;
        current.showName = fresh.showName;
        current.firstInRun = fresh.firstInRun;
        current.lastInRun = fresh.lastInRun;
        current.newDay = fresh.newDay;
        current.dayLabel = std::move(fresh.dayLabel);
        current.replyName = std::move(fresh.replyName);
        current.forwardedName = std::move(fresh.forwardedName);
        changed = true;
    }
    if (changed) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
    }
}

void MessageListModel::setHighlightId(const QString &id)
{
    if (id == _highlightId)
        return;
    // The old row is looked up before the id is replaced, and the signals go out after it, so
    // delegates that read back at once get the new state. An id that is empty or not in the window
    // gives -1 and no signal.
    const int before = rowOf(_highlightId);
    _highlightId = id;
    const int after = rowOf(id);
    for (const int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {HighlightedRole});
    }
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const Row &row = _rows[index.row()];
    switch (role) {
    case MessageRole:
        // The map is written from a const method, which works because the cache fields are
        // mutable. An invalid QVariant means it is not built yet.
        if (!row.messageMap.isValid())
            row.messageMap = message_values::fromMessage(row.message);
        return row.messageMap;
    case MessageIdRole: return row.message.id;
    case IsMineRole: return row.isMine;
    case ShowNameRole: return row.showName;
    case SenderRole:
        if (!row.sender)
            return {};
        if (!row.senderMap.isValid())
            row.senderMap = message_values::fromUser(*row.sender);
        return row.senderMap;
    case ReplyToRole:
        if (!row.replyTo)
            return {};
        if (!row.replyMap.isValid())
            row.replyMap = message_values::fromMessage(*row.replyTo);
        return row.replyMap;
    case ReplyNameRole: return row.replyName;
    case ForwardedNameRole: return row.forwardedName;
    case FirstInRunRole: return row.firstInRun;
    case LastInRunRole: return row.lastInRun;
    case NewDayRole: return row.newDay;
    case DayLabelRole: return row.dayLabel;
    case CreatedAtRole: return row.message.createdAt;
    // The check for an empty id keeps a cleared highlight from matching a message whose own id is
    // empty.
    case HighlightedRole: return !_highlightId.isEmpty() && row.message.id == _highlightId;
    case IsDeletedRole: return row.message.deleted;
    case CanTapReplyRole: return row.message.replyToId.has_value();
    default: return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {MessageRole, "message"},
        {MessageIdRole, "messageId"},
        {IsMineRole, "isMine"},
        {ShowNameRole, "showName"},
        {SenderRole, "sender"},
        {ReplyToRole, "replyTo"},
        {ReplyNameRole, "replyName"},
        {ForwardedNameRole, "forwardedName"},
        {FirstInRunRole, "firstInRun"},
        {LastInRunRole, "lastInRun"},
        {NewDayRole, "newDay"},
        {DayLabelRole, "dayLabel"},
        {CreatedAtRole, "createdAt"},
        {HighlightedRole, "highlighted"},
        {IsDeletedRole, "isDeleted"},
        {CanTapReplyRole, "canTapReply"},
    };
}

// Scans the rows instead of using _rowOfId, which describes the rows as they were before the last
// apply and is empty after appendOlder.
int MessageListModel::rowOf(const QString &messageId) const
{
    if (messageId.isEmpty())
        return -1;
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows[i].message.id == messageId)
            return i;
    }
    return -1;
}

QString MessageListModel::idAt(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows[row].message.id : QString();
}
