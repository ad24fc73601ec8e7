// SPDX-License-Identifier: GPL-3.0-or-later
#include "account_rows.h"

#include "data/chat_store.h"
#include "repo/online/online_repository.h"
#include "state/app_state.h"

// Builds one row per open online session for the account lists. accountRows asks each session's
// own store for its user, and accountRowProfile puts the account's id and username in place of a
// missing one. A store that throws costs only its own profile, so the remaining sessions are still
// listed.
UserProfile accountRowProfile(const std::optional<UserProfile> &stored, const QString &userId,
                              const QString &username)
{
    if (stored)
        return *stored;
    UserProfile standBy;
    standBy.id = userId;
    standBy.username = username;
    standBy.displayName = username;
    return standBy;
}

QList<AccountRow> accountRows(const AppState *app)
{
    QList<AccountRow> rows;
    if (!app)
        return rows;
    // Compared by address below, so no row is marked current when the app's repository is none of
    // the sessions.
    const MessengerRepository *current = app->repo();
    for (OnlineRepository *session : app->sessions()) {
        const OnlineAccount &account = session->account();
        std::optional<UserProfile> stored;
        try {
            stored = session->store().getUser(account.userId());
        } catch (const std::exception &) {
            // An unreadable row is shown as the stand-by profile.
        }
        rows.append({account.key(), accountRowProfile(stored, account.userId(), account.username()),
                     session == current});
    }
    return rows;
}
