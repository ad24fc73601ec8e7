// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/pick_users_state.h"

#include "ui/people/person_values.h"
#include "ui/people/user_search_state.h"

#include <algorithm>

// Joins the search's current users with a separate list of picks. toggle() copies the whole
// profile out of the search into _picked, so the chips and ids do not depend on what a later
// search finds. rows() compares the two lists on each read, and since either can change a row, the
// constructor forwards both signals to rowsChanged.
PickUsersState::PickUsersState(QObject *parent) : QObject(parent), _search(new UserSearchState(this))
{
    connect(_search, &UserSearchState::resultsChanged, this, &PickUsersState::rowsChanged);
    connect(this, &PickUsersState::pickedChanged, this, &PickUsersState::rowsChanged);
}

QVariantList PickUsersState::rows() const
{
    const QStringList picked = pickedIds();
    QVariantList rows;
    for (const UserProfile &user : _search->users()) {
        QVariantMap row = person_values::row(user);
        row.insert(QStringLiteral("picked"), picked.contains(user.id));
        rows.append(row);
    }
    return rows;
}

QVariantList PickUsersState::chips() const
{
    QVariantList chips;
    for (const UserProfile &user : _picked)
        chips.append(QVariantMap{{QStringLiteral("id"), user.id}, {QStringLiteral("displayName"), user.displayName}});
    return chips;
}

QStringList PickUsersState::pickedIds() const
{
    QStringList ids;
    for (const UserProfile &user : _picked)
        ids << user.id;
    return ids;
}

void PickUsersState::toggle(const QString &userId)
{
    // Tested before the search is asked, so that a picked user can be dropped even when no longer
    // listed.
    if (pickedIds().contains(userId)) {
        remove(userId);
        return;
    }
    // user() also finds excluded users, hence the separate test of exclude().
    const std::optional<UserProfile> user = _search->user(userId);
    if (!user || _search->exclude().contains(userId))
        return;
    _picked << *user;
    Q_EMIT pickedChanged();
}

void PickUsersState::remove(const QString &userId)
{
    const auto dropped = _picked.removeIf([&userId](const UserProfile &user) { return user.id == userId; });
    // An id that was not picked changes nothing and sends no signal.
    if (dropped > 0)
        Q_EMIT pickedChanged();
}
