// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_chats_model.h"

#include "ui/format/chat_avatar.h"

// Lists chats with a tick each for the folder editor. The chats and the ticks are set
// independently, by setChats() and setChosen(), so either may come first. The ticks are held
// twice, as a list for their order and as a set for quick lookup while painting; both must change
// together.
FolderChatsModel::FolderChatsModel(QObject *parent) : QAbstractListModel(parent) { }

int FolderChatsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_chats.size());
}

QVariant FolderChatsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Titles and avatars are made for the rows on screen only: two thousand chats open at once.
    const Chat &chat = _chats.at(index.row());
    switch (role) {
    case ChatIdRole:
        return chat.id;
    case TitleRole:
        return chatTitle(chat, _meId);
    case AvatarRole:
        return QVariant::fromValue(chatAvatar(chat, _meId));
    case CheckedRole:
        return _chosenSet.contains(chat.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> FolderChatsModel::roleNames() const
{
    return {{ChatIdRole, "chatId"}, {TitleRole, "title"}, {AvatarRole, "avatar"}, {CheckedRole, "checked"}};
}

void FolderChatsModel::setChats(QList<Chat> chats, QString meId)
{
    beginResetModel();
    _chats = std::move(chats);
    _meId = std::move(meId);
    endResetModel();
}

void FolderChatsModel::setChosen(const QStringList &chatIds)
{
    _chosen.clear();
    _chosenSet.clear();
    // Repeats are dropped at their first place: a, b, a becomes a, b. setChecked() relies on this
    // when it removes a single entry.
    for (const QString &chatId : chatIds) {
        if (!_chosenSet.contains(chatId)) {
            _chosenSet.insert(chatId);
            _chosen.append(chatId);
        }
    }
    // With no rows there is no valid first or last index to report.
    if (!_chats.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_chats.size()) - 1), {CheckedRole});
}

QString FolderChatsModel::idAt(int row) const
{
    return row >= 0 && row < _chats.size() ? _chats.at(row).id : QString();
}

void FolderChatsModel::setChecked(int row, bool on)
{
    if (row < 0 || row >= _chats.size())
        return;
    const QString &chatId = _chats.at(row).id;
    // Stops a repeated tick from appending the id a second time.
    if (on == _chosenSet.contains(chatId))
        return;
    if (on) {
        _chosenSet.insert(chatId);
        _chosen.append(chatId);
    } else {
        _chosenSet.remove(chatId);
        // Unticking forgets the position: from a, b, c, unticking a and ticking it again gives b,
        // c, a.
        _chosen.removeOne(chatId);
    }
    Q_EMIT dataChanged(index(row), index(row), {CheckedRole});
}
