// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/local_profiles_screen_state.h"

#include "core/text.h"
#include "data/database.h"
#include "i18n.h"
#include "repo/local_workspace.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/screens/changed_value.h"

#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// The row as the views get it; _displayNameOf() reads id and displayName back by these same keys.
QVariantMap rowOf(const UserProfile &profile)
{
    return {
        {u"id"_s, profile.id},
        {u"displayName"_s, profile.displayName},
        {u"username"_s, profile.username},
        {u"initials"_s, profile.initials()},
        {u"avatarPath"_s, profile.avatarPath.value_or(QString())},
    };
}

} // namespace

LocalProfilesScreenState::LocalProfilesScreenState(QObject *parent) : QObject(parent)
{
    // Without an application state there is nothing to follow, and the rebuild below gives an
    // empty list.
    if (AppState *state = ui_services::state())
        connect(state, &AppState::changed, this, &LocalProfilesScreenState::_rebuild);
    _rebuild();
}

void LocalProfilesScreenState::_rebuild()
{
    const AppState *state = ui_services::state();
    LocalWorkspace *workspace = state ? state->local() : nullptr;
    QVariantList rows;
    if (workspace) {
        for (const UserProfile &profile : workspace->profiles())
            rows.append(rowOf(profile));
    }
    // The state also changes for reasons that leave the profiles alone; comparing whole rows keeps
    // the views from rebuilding their list then.
    if (rows != _profiles) {
        _profiles = rows;
        Q_EMIT profilesChanged();
    }
    // Without a workspace there is no database to warn about.
    assignAndNotify(this, _encrypted, !workspace || workspace->db().encrypted(),
                    &LocalProfilesScreenState::encryptedChanged);
}

// Looks in the rows last built, not in the workspace; an id that is not among them gives an empty
// name.
QString LocalProfilesScreenState::_displayNameOf(const QString &profileId) const
{
    for (const QVariant &row : _profiles) {
        const QVariantMap profile = row.toMap();
        if (profile.value(u"id"_s) == profileId)
            return profile.value(u"displayName"_s).toString();
    }
    return {};
}

void LocalProfilesScreenState::createDemo()
{
    const AppState *state = ui_services::state();
    if (!state || !state->local())
        return;
    try {
        // Caught here because this runs directly and not as a task: the error is shown and the
        // rebuild below still happens.
        state->local()->seedDemo();
    } catch (const std::exception &e) {
        if (UiHost *host = ui_services::host())
            host->showError(e);
    }
    // A seed that failed part-way has still made what it made.
    _rebuild();
}

void LocalProfilesScreenState::newProfile()
{
    runUiTask(_newProfile(), this);
}

QCoro::Task<void> LocalProfilesScreenState::_newProfile()
{
    // The screen can be destroyed while the prompt is open. The pointer is then null, and must be
    // checked after the wait before any member is touched.
    QPointer<LocalProfilesScreenState> self(this);
    UiHost *host = ui_services::host();
    if (!host)
        co_return;
    PromptRequest request{.title = ::tr(u"new_profile"_s), .hint = ::tr(u"display_name"_s), .maxLength = 64};
    const std::optional<QString> name = co_await host->promptText(std::move(request));
    // A cancelled prompt or a name of nothing but spaces creates nothing.
    if (!self || !name || text::trimmed(*name).isEmpty())
        co_return;
    // Fetched only after the wait, since the workspace may have been closed while the prompt was
    // open.
    AppState *state = ui_services::state();
    if (!state || !state->local())
        co_return;
    // As typed: the workspace trims and checks it.
    const UserProfile profile = state->local()->createProfile(*name);
    // Done before entering the profile: after the next wait this object may be gone, so nothing
    // below may use its members.
    _rebuild();
    co_await state->selectLocalProfile(profile.id);
}

void LocalProfilesScreenState::deleteProfile(const QString &profileId)
{
    runUiTask(_deleteProfile(profileId), this);
}

// The id is taken by value: the coroutine goes on after deleteProfile() has returned, when a
// reference to the caller's string could dangle.
QCoro::Task<void> LocalProfilesScreenState::_deleteProfile(QString profileId)
{
    QPointer<LocalProfilesScreenState> self(this);
    UiHost *host = ui_services::host();
    if (!host)
        co_return;
    // The question names the profile as the list shows it at this moment; the deletion below goes
    // by id, so a rename in the meantime does not matter.
    TrParams params{{u"name"_s, _displayNameOf(profileId)}};
    ConfirmRequest request{.message = ::tr(u"delete_profile_confirm"_s, params),
                           .title = ::tr(u"delete_profile"_s),
                           .danger = true};
    const bool confirmed = co_await host->confirm(std::move(request));
    if (!self || !confirmed)
        co_return;
    // Looked up again for the same reason as in _newProfile(): the answer may come after the
    // workspace has closed.
    const AppState *state = ui_services::state();
    if (!state || !state->local())
        co_return;
    // If this throws, the exception leaves through the task and the list stays as it was.
    state->local()->deleteProfile(profileId);
    _rebuild();
}

void LocalProfilesScreenState::select(const QString &profileId)
{
    if (AppState *state = ui_services::state())
        runUiTask(state->selectLocalProfile(profileId), this);
}

void LocalProfilesScreenState::back()
{
    if (AppState *state = ui_services::state())
        runUiTask(state->switchMode(), this);
}
