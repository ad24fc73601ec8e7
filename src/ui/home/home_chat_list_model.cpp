// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_chat_list_model.h"

#include "chat_listing.h"
#include "chat_row_compare.h"
#include "chat_row_text.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_task.h"
#include "ui/chat/message_values.h"
#include "ui/format/time_format.h"

#include <QSet>

#include <algorithm>

namespace {

QVariantMap chatToVariant(const Chat &chat)
{
    QVariantList members;
    members.reserve(chat.members.size());
    for (const ChatMember &member : chat.members) {
        members.append(QVariantMap{
            {QStringLiteral("userId"), member.userId},
            {QStringLiteral("role"), member.role},
            {QStringLiteral("user"), message_values::fromUser(member.user)},
        });
    }
    return {
        {QStringLiteral("id"), chat.id},
        {QStringLiteral("type"), chatTypeName(chat.type)},
        {QStringLiteral("title"), chat.title},
        {QStringLiteral("pinned"), chat.pinned},
        {QStringLiteral("archived"), chat.archived},
        {QStringLiteral("muted"), chat.muted},
        {QStringLiteral("unread"), qint64(chat.unread)},
        {QStringLiteral("draft"), chat.draft},
        {QStringLiteral("e2ee"), chat.e2ee},
        {QStringLiteral("lastMessage"),
         chat.lastMessage ? QVariant(message_values::fromMessage(*chat.lastMessage)) : QVariant()},
        {QStringLiteral("members"), members},
    };
}

QVariantList menuToVariant(const Chat &chat)
{
    QVariantList out;
    for (const chat_row_text::MenuEntry &entry : chat_row_text::menuEntries(chat))
        out.append(QVariantMap{{QStringLiteral("key"), entry.key}, {QStringLiteral("label"), ::tr(entry.labelKey)}});
    return out;
}

QString plainLine(const QList<chat_row_text::PreviewPiece> &pieces)
{
    QString out;
    for (const auto &piece : pieces)
        out += piece.text;
    return out;
}

QCoro::Task<void> runChatAction(QPointer<MessengerRepository> repository, Chat chat, QString key)
{
    if (!repository)
        co_return;
    if (key == u"read") {
        co_await repository->markRead(chat.id);
        co_return;
    }
    ChatPrefsChange change;
    if (key == u"pin")
        change.pinned = !chat.pinned;
    else if (key == u"archive")
        change.archived = !chat.archived;
    else if (key == u"mute")
        change.muted = !chat.muted;
    else
        co_return;
    co_await repository->setChatPrefs(chat.id, change);
}

bool sameFolder(const ChatFolder &a, const ChatFolder &b)
{
    return a.id == b.id && a.name == b.name && a.direct == b.direct && a.groups == b.groups
           && a.unreadOnly == b.unreadOnly && a.chatIds == b.chatIds;
}

} // namespace

bool ChatListFilter::operator==(const ChatListFilter &other) const
{
    return filtered == other.filtered && query == other.query && folderId == other.folderId
           && std::equal(tabs.cbegin(), tabs.cend(), other.tabs.cbegin(), other.tabs.cend(), sameFolder);
}

HomeChatListModel::HomeChatListModel(QObject *parent) : QAbstractListModel(parent) { }

HomeChatListModel::~HomeChatListModel() = default;

void HomeChatListModel::setMeId(const QString &meId)
{
    _meId = meId;
}

void HomeChatListModel::setPresenceLookup(std::function<bool(const QString &)> online)
{
    _online = std::move(online);
}

void HomeChatListModel::setRepository(MessengerRepository *repository)
{
    _repo = repository;
}

bool HomeChatListModel::_passes(const Chat &chat) const
{
    return !_filter.filtered || chat_listing::isListed(chat, _filter.query, _filter.folderId, _filter.tabs, _meId);
}

bool HomeChatListModel::_peerOnline(const Chat &chat) const
{
    if (!_online || chat.type != ChatType::direct || chat.isSaved(_meId))
        return false;
    const auto peer = chat.peer(_meId);
    return peer && _online(peer->id);
}

HomeChatListModel::Row HomeChatListModel::_makeRow(const Chat &chat) const
{
    Row row;
    row.chat = chat;
    row.title = chat_row_text::rowTitle(chat, _meId);
    row.avatar = chatAvatar(chat, _meId);
    row.isSaved = chat.isSaved(_meId);
    const QList<chat_row_text::PreviewPiece> pieces = chat_row_text::rowPreview(chat, _meId);
    row.pieces = chat_row_text::piecesToVariant(pieces);
    row.previewText = plainLine(pieces);
    if (chat.lastMessage)
        row.timeText = formatChatTime(chat.lastMessage->createdAt, _clock ? *_clock : Clock::system());
    row.tick = chat_row_text::tickName(chat_row_text::tickFor(chat, _meId));
    row.typing = _typing.contains(chat.id);
    row.online = _peerOnline(chat);
    row.selected = !_selectedId.isEmpty() && chat.id == _selectedId;
    return row;
}

void HomeChatListModel::_announceCount(int before)
{
    if (before != int(_rows.size()))
        Q_EMIT countChanged();
}

void HomeChatListModel::setChats(const QList<Chat> &chats)
{
    _all = chats;
    _applyListed();
}

void HomeChatListModel::_applyListed()
{
    const int before = int(_rows.size());
    QList<const Chat *> listed;
    listed.reserve(_all.size());
    for (const Chat &chat : std::as_const(_all)) {
        if (_passes(chat))
            listed.append(&chat);
    }

    if (_rows.isEmpty()) {
        if (listed.isEmpty())
            return;
        beginInsertRows({}, 0, int(listed.size()) - 1);
        for (const Chat *chat : std::as_const(listed))
            _rows.append(_makeRow(*chat));
        endInsertRows();
        _announceCount(before);
        return;
    }

    QSet<QString> wanted;
    wanted.reserve(listed.size());
    for (const Chat *chat : std::as_const(listed))
        wanted.insert(chat->id);

    // Removals as contiguous ranges from the far end, so that earlier rows keep their numbers.
    for (int last = int(_rows.size()) - 1; last >= 0;) {
        if (wanted.contains(_rows[last].chat.id)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !wanted.contains(_rows[first - 1].chat.id))
            --first;
        beginRemoveRows({}, first, last);
        _rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    QSet<QString> present;
    present.reserve(_rows.size());
    for (const Row &row : std::as_const(_rows))
        present.insert(row.chat.id);

    for (int i = 0; i < int(listed.size());) {
        const Chat &chat = *listed[i];
        if (i < _rows.size() && _rows[i].chat.id == chat.id) {
            _refresh(i, chat);
            ++i;
            continue;
        }
        if (present.contains(chat.id)) {
            int from = i + 1;
            while (_rows[from].chat.id != chat.id)
                ++from;
            beginMoveRows({}, from, from, {}, i);
            _rows.move(from, i);
            endMoveRows();
            _refresh(i, chat);
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < listed.size() && !present.contains(listed[end]->id))
            ++end;
        beginInsertRows({}, i, end - 1);
        for (int k = i; k < end; ++k)
            _rows.insert(k, _makeRow(*listed[k]));
        endInsertRows();
        i = end;
    }
    _announceCount(before);
}

void HomeChatListModel::_refresh(int row, const Chat &chat)
{
    Row &current = _rows[row];
    if (sameChatRow(current.chat, chat)) {
        // The record is the same; only what comes from outside it may have moved.
        const bool typing = _typing.contains(chat.id);
        const bool online = _peerOnline(chat);
        const bool selected = !_selectedId.isEmpty() && chat.id == _selectedId;
        if (typing == current.typing && online == current.online && selected == current.selected)
            return;
        current.typing = typing;
        current.online = online;
        current.selected = selected;
        Q_EMIT dataChanged(index(row), index(row), {TypingRole, OnlineRole, SelectedRole});
        return;
    }
    current = _makeRow(chat);
    Q_EMIT dataChanged(index(row), index(row));
}

int HomeChatListModel::_allIndexOf(const QString &chatId) const
{
    for (int i = 0; i < int(_all.size()); ++i) {
        if (_all[i].id == chatId)
            return i;
    }
    return -1;
}

void HomeChatListModel::updateChat(const Chat &chat, bool archivedMode)
{
    if (chat.archived != archivedMode) {
        removeChat(chat.id);
        return;
    }
    const int at = _allIndexOf(chat.id);
    int place = at;
    if (at < 0 || !sameChatOrder(_all[at], chat)) {
        // Fresh activity: the top of its group (pinned or not). A full reload puts any finer
        // difference right.
        if (at >= 0)
            _all.remove(at);
        place = 0;
        if (!chat.pinned) {
            while (place < _all.size() && _all[place].pinned)
                ++place;
        }
        _all.insert(place, chat);
    } else {
        _all[at] = chat;
    }

    const int before = int(_rows.size());
    const int row = rowOf(chat.id);
    if (!_passes(chat)) {
        if (row >= 0) {
            beginRemoveRows({}, row, row);
            _rows.remove(row);
            endRemoveRows();
        }
        _announceCount(before);
        return;
    }
    // The row's place: after every listed chat that comes before it in the whole list.
    int target = 0;
    {
        QSet<QString> earlier;
        for (int i = 0; i < place; ++i)
            earlier.insert(_all[i].id);
        for (const Row &r : std::as_const(_rows)) {
            if (r.chat.id != chat.id && earlier.contains(r.chat.id))
                ++target;
        }
    }
    if (row < 0) {
        beginInsertRows({}, target, target);
        _rows.insert(target, _makeRow(chat));
        endInsertRows();
        _announceCount(before);
        return;
    }
    if (row != target) {
        beginMoveRows({}, row, row, {}, target > row ? target + 1 : target);
        _rows.move(row, target);
        endMoveRows();
    }
    _refresh(target, chat);
}

void HomeChatListModel::removeChat(const QString &chatId)
{
    const int at = _allIndexOf(chatId);
    if (at >= 0)
        _all.remove(at);
    const int row = rowOf(chatId);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    _rows.remove(row);
    endRemoveRows();
    Q_EMIT countChanged();
}

void HomeChatListModel::setFilter(const ChatListFilter &filter)
{
    if (filter == _filter)
        return;
    _filter = filter;
    _applyListed();
}

void HomeChatListModel::setSelectedId(const QString &chatId)
{
    if (chatId == _selectedId)
        return;
    const QString before = _selectedId;
    _selectedId = chatId;
    for (const QString &id : {before, chatId}) {
        const int row = id.isEmpty() ? -1 : rowOf(id);
        if (row < 0)
            continue;
        _rows[row].selected = id == _selectedId;
        Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

void HomeChatListModel::setTyping(const QString &chatId, bool typing)
{
    if (typing == _typing.contains(chatId))
        return;
    if (typing)
        _typing.insert(chatId);
    else
        _typing.remove(chatId);
    const int row = rowOf(chatId);
    if (row < 0)
        return;
    _rows[row].typing = typing;
    Q_EMIT dataChanged(index(row), index(row), {TypingRole});
}

void HomeChatListModel::refreshPresence()
{
    for (int row = 0; row < int(_rows.size()); ++row) {
        const bool online = _peerOnline(_rows[row].chat);
        if (online == _rows[row].online)
            continue;
        _rows[row].online = online;
        Q_EMIT dataChanged(index(row), index(row), {OnlineRole});
    }
}

const Chat *HomeChatListModel::chat(const QString &chatId) const
{
    const int at = _allIndexOf(chatId);
    return at < 0 ? nullptr : &_all[at];
}

int HomeChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant HomeChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const Row &row = _rows[index.row()];
    const Chat &chat = row.chat;
    switch (role) {
    case ChatIdRole:
        return chat.id;
    case ChatRole:
        if (!row.chatMap.isValid())
            row.chatMap = chatToVariant(chat);
        return row.chatMap;
    case TitleRole:
        return row.title;
    case AvatarRole:
        return QVariant::fromValue(row.avatar);
    case IsGroupRole:
        return chat.type == ChatType::group;
    case IsSavedRole:
        return row.isSaved;
    case E2eeRole:
        return chat.e2ee;
    case MutedRole:
        return chat.muted;
    case PinnedRole:
        return chat.pinned;
    case UnreadRole:
        return qint64(chat.unread);
    case BadgeTextRole:
        return chat_row_text::badgeText(chat.unread);
    case RailBadgeTextRole:
        return chat_row_text::railBadgeText(chat.unread);
    case PreviewPiecesRole:
        return row.pieces;
    case PreviewTextRole:
        return row.previewText;
    case TimeTextRole:
        return row.timeText;
    case TickRole:
        return row.tick;
    case HasDraftRole:
        return !chat.draft.trimmed().isEmpty();
    case DraftRole:
        return chat.draft;
    case TypingRole:
        return row.typing;
    case OnlineRole:
        return row.online;
    case SelectedRole:
        return row.selected;
    case MenuEntriesRole:
        return menuToVariant(chat);
    default:
        return {};
    }
}

QHash<int, QByteArray> HomeChatListModel::roleNames() const
{
    return {
        {ChatIdRole, "chatId"},
        {ChatRole, "chat"},
        {TitleRole, "title"},
        {AvatarRole, "avatar"},
        {IsGroupRole, "isGroup"},
        {IsSavedRole, "isSaved"},
        {E2eeRole, "e2ee"},
        {MutedRole, "muted"},
        {PinnedRole, "pinned"},
        {UnreadRole, "unread"},
        {BadgeTextRole, "badgeText"},
        {RailBadgeTextRole, "railBadgeText"},
        {PreviewPiecesRole, "previewPieces"},
        {PreviewTextRole, "previewText"},
        {TimeTextRole, "timeText"},
        {TickRole, "tick"},
        {HasDraftRole, "hasDraft"},
        {DraftRole, "draft"},
        {TypingRole, "typing"},
        {OnlineRole, "online"},
        {SelectedRole, "selected"},
        {MenuEntriesRole, "menuEntries"},
    };
}

int HomeChatListModel::rowOf(const QString &chatId) const
{
    for (int row = 0; row < int(_rows.size()); ++row) {
        if (_rows[row].chat.id == chatId)
            return row;
    }
    return -1;
}

QString HomeChatListModel::idAt(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows[row].chat.id : QString();
}

QVariantMap HomeChatListModel::get(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= _rows.size())
        return out;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return out;
}

QVariantList HomeChatListModel::menuEntries(const QString &chatId) const
{
    const int row = rowOf(chatId);
    return row < 0 ? QVariantList() : menuToVariant(_rows[row].chat);
}

void HomeChatListModel::runAction(const QString &chatId, const QString &key)
{
    const int row = rowOf(chatId);
    if (row < 0 || !_repo)
        return;
    // With the chat as the row shows it, as the menu was built from it.
    runUiTask(runChatAction(_repo, _rows[row].chat, key), this);
}

QString HomeChatListModel::styledPreview(const QVariantList &pieces, const QString &accentColor,
                                         const QString &errorColor) const
{
    QList<chat_row_text::PreviewPiece> list;
    for (const QVariant &value : pieces) {
        const QVariantMap map = value.toMap();
        const QString role = map.value(QStringLiteral("role")).toString();
        list.append({map.value(QStringLiteral("text")).toString(),
                     role == u"accent"  ? chat_row_text::PieceRole::accent
                     : role == u"error" ? chat_row_text::PieceRole::error
                                        : chat_row_text::PieceRole::base});
    }
    return chat_row_text::styledPieces(list, accentColor, errorColor);
}
