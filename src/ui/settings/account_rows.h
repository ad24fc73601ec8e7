// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/models.h"

#include <QList>
#include <QString>

#include <optional>

class AppState;

// One open online account as the hub and the drawer list it.
struct AccountRow
{
    QString key;
    UserProfile profile;
    bool current = false;
};

// The open online accounts, oldest first, each with the profile its own store holds (a stand-by
// profile when the store has none or cannot be read) and whether it is the current one.
QList<AccountRow> accountRows(const AppState *app);

// The profile of an account row: the stored user, or the account's id with its username as
// both username and display name.
UserProfile accountRowProfile(const std::optional<UserProfile> &stored, const QString &userId,
                              const QString &username);
