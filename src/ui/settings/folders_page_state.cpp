// SPDX-License-Identifier: GPL-3.0-or-later
#include "folders_page_state.h"

#include "folder_name.h"
#include "i18n.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"

#include <algorithm>

namespace {

// Presents the stored chat folders as rows and turns the page's actions into settings changes.
// Actions go through _write() to AppState, whose changed() signal leads back to _sync(), and that
// refreshes the rows. move() is the exception: it reorders the rows at once and then writes the
// same move, so that _sync() finds the ids already in order and repaints instead of resetting.
// _folders is thus a copy for display, while the settings decide.
bool sameIds(const QList<ChatFolder> &a, const QList<ChatFolder> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ChatFolder &x, const ChatFolder &y) { return x.id == y.id; });
}

bool hasFolder(const QList<ChatFolder> &folders, const QString &folderId)
{
    return std::any_of(folders.begin(), folders.end(), [&](const ChatFolder &f) { return f.id == folderId; });
}

} // namespace

FoldersPageState::FoldersPageState(QObject *parent) : QAbstractListModel(parent), _app(ui_services::state())
{
    if (_app)
        connect(_app, &AppState::changed, this, &FoldersPageState::_sync);
    // Fills the rows at set-up, as the signal reports later changes only.
    _sync();
}

FoldersPageState::FoldersPageState(AppState &app, QObject *parent) : QAbstractListModel(parent), _app(&app)
{
    connect(&app, &AppState::changed, this, &FoldersPageState::_sync);
    _sync();
}

int FoldersPageState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_folders.size());
}

QVariant FoldersPageState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatFolder &folder = _folders.at(index.row());
    switch (role) {
    case IdRole:
        return folder.id;
    case NameRole:
        return folderName(folder);
    case DescriptionRole:
        return describe(folder);
    default:
        return {};
    }
}

QHash<int, QByteArray> FoldersPageState::roleNames() const
{
    return {{IdRole, "folderId"}, {NameRole, "name"}, {DescriptionRole, "description"}};
}

bool FoldersPageState::showTabs() const
{
    return _app && _app->settings().showFolderTabs;
}

QVariantList FoldersPageState::recommended() const
{
    QVariantList out;
    // Compares by id, so a renamed default folder still counts as present and is not offered
    // again.
    for (const ChatFolder &folder : Settings::defaultFolders()) {
        if (!hasFolder(_folders, folder.id))
            out.append(QVariantMap{{QStringLiteral("id"), folder.id}, {QStringLiteral("name"), folderName(folder)}});
    }
    return out;
}

void FoldersPageState::setShowTabs(bool on)
{
    _write([on](Settings &s) { s.showFolderTabs = on; });
}

bool FoldersPageState::move(int from, int gap)
{
    std::optional<QList<ChatFolder>> order = movedOrder(_folders, from, gap);
    if (!order)
        return false;
    // Qt counts the destination row before the removal too, so gap is passed unchanged. The rows
    // must be altered between this call and endMoveRows().
    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), gap))
        return false;
    _folders = std::move(*order);
    endMoveRows();
    // Works out the move again on the stored list instead of writing _folders back, which would
    // overwrite other folder changes not yet shown here. If the positions no longer fit that list,
    // it is left alone.
    _write([from, gap](Settings &s) {
        if (std::optional<QList<ChatFolder>> stored = movedOrder(s.folders, from, gap))
            s.folders = std::move(*stored);
    });
    return true;
}

void FoldersPageState::remove(const QString &folderId)
{
    _write([folderId](Settings &s) {
        s.folders.removeIf([&](const ChatFolder &f) { return f.id == folderId; });
    });
}

void FoldersPageState::addDefault(const QString &folderId)
{
    _write([folderId](Settings &s) {
        // Checked against the settings being changed, not the rows, which may lag behind them.
        if (hasFolder(s.folders, folderId))
            return;
        for (const ChatFolder &folder : Settings::defaultFolders()) {
            if (folder.id == folderId)
                s.folders.append(folder);
        }
    });
}

std::optional<QList<ChatFolder>> FoldersPageState::movedOrder(const QList<ChatFolder> &folders, int from, int gap)
{
    const int count = int(folders.size());
    // With three folders and from = 1, gaps 1 and 2 both touch the folder itself and change
    // nothing; gaps 0 and 3 move it. An empty list fails at from >= count.
    if (from < 0 || from >= count || gap < 0 || gap > count || gap == from || gap == from + 1)
        return std::nullopt;
    QList<ChatFolder> out = folders;
    ChatFolder taken = out.takeAt(from);
    // Taking the folder out shifts later gaps down by one. For A, B, C with from 0 and gap 3, B, C
    // remain and A goes in at 2: B, C, A. With from 2 and gap 0 nothing shifts: C, A, B.
    out.insert(gap > from ? gap - 1 : gap, std::move(taken));
    return out;
}

// The parts have a fixed order. A folder with direct chats and three chosen ones gives
// "folder_inc_direct" and then "folder_inc_chats" with n = 3, both translated. Unread-only counts
// as a part, so a folder with just that rule is not called empty.
QString FoldersPageState::describe(const ChatFolder &folder)
{
    QStringList parts;
    if (folder.direct)
        parts << ::tr(QStringLiteral("folder_inc_direct"));
    if (folder.groups)
        parts << ::tr(QStringLiteral("folder_inc_groups"));
    if (!folder.chatIds.isEmpty())
        parts << ::tr(QStringLiteral("folder_inc_chats"), {{QStringLiteral("n"), folder.chatIds.size()}});
    if (folder.unreadOnly)
        parts << ::tr(QStringLiteral("folder_unread_only"));
    return parts.isEmpty() ? ::tr(QStringLiteral("folder_empty")) : parts.join(QStringLiteral(", "));
}

void FoldersPageState::_sync()
{
    const QList<ChatFolder> stored = _app ? _app->settings().folders : QList<ChatFolder>();
    // The comparison includes order and length, so an added, removed or differently placed folder
    // takes the reset branch.
    if (sameIds(stored, _folders)) {
        // Same rows (a move already made here, or a rename): repaint them in place, so that a
        // row being dragged keeps its delegate.
        _folders = stored;
        if (!_folders.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(_folders.size()) - 1));
    } else {
        beginResetModel();
        _folders = stored;
        endResetModel();
    }
    // Emitted even when the rows are the same, because showTabs may have changed and recommended
    // is read through this signal too.
    Q_EMIT changed();
}

void FoldersPageState::_write(std::function<void(Settings &)> change)
{
    if (_app)
        _app->updateSettingsDetached(std::move(change));
}
