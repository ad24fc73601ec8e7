// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "account_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class AppState;

// The open online accounts of the settings hub, oldest first, each with the profile its own
// store holds (a stand-by profile when the store has none) and whether it is the current one.
class SettingsAccountsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, ProfileRole, AvatarRole, UsernameLineRole, CurrentRole };

    using Entry = AccountRow;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the accounts again; rows that stayed keep their place and change in place.
    void refresh(const AppState *app);
    const QList<Entry> &entries() const { return _entries; }

private:
    QList<Entry> _entries;
};
