// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_accounts_model.h"

#include "my_profile_state.h"
#include "ui/format/chat_avatar.h"

#include <QVariantMap>

// Serves account rows to a view: refresh() fetches them through accountRows(), and data() works
// out each role from the stored entry when asked. refresh() is the one place that replaces the
// rows, and it compares the keys in order to choose between a model reset and a dataChanged.
int SettingsAccountsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant SettingsAccountsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _entries.size())
        return {};
    const Entry &entry = _entries.at(index.row());
    switch (role) {
    case KeyRole:
        return entry.key;
    case ProfileRole:
        return profileValue(entry.profile);
    case AvatarRole:
        return QVariant::fromValue(userAvatar(entry.profile));
    case UsernameLineRole:
        return QStringLiteral("@") + entry.profile.username;
    case CurrentRole:
        return entry.current;
    default:
        return {};
    }
}

QHash<int, QByteArray> SettingsAccountsModel::roleNames() const
{
    return {{KeyRole, "key"},
            {ProfileRole, "profile"},
            {AvatarRole, "avatar"},
            {UsernameLineRole, "usernameLine"},
            {CurrentRole, "isCurrent"}};
}

void SettingsAccountsModel::refresh(const AppState *app)
{
    QList<Entry> next = accountRows(app);
    // The sizes are compared first because this form of std::equal reads as many elements from
    // _entries as next has. A new order, [A, B] becoming [B, A], also counts as different.
    const bool sameKeys = next.size() == _entries.size()
        && std::equal(next.cbegin(), next.cend(), _entries.cbegin(),
                      [](const Entry &a, const Entry &b) { return a.key == b.key; });
    if (!sameKeys) {
        beginResetModel();
        _entries = std::move(next);
        endResetModel();
        return;
    }
    _entries = std::move(next);
    // An empty list has no last row to name. No roles are passed, which tells views that all of
    // them may have changed.
    if (!_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_entries.size()) - 1));
}
