// SPDX-License-Identifier: GPL-3.0-or-later
#include "my_profile_state.h"

#include "current_repo_watch.h"
#include "data/models.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"

using namespace Qt::StringLiterals;

// Gives the settings pages the user's own profile and connection state. Nothing of the profile is
// cached: the getters ask AppState for its current repository on each read, and changed() tells
// the views to read again. Subclasses hook into refresh() to bring their own data up to date.
QVariantMap profileValue(const UserProfile &profile)
{
    return {{u"id"_s, profile.id},
            {u"displayName"_s, profile.displayName},
            {u"username"_s, profile.username},
            {u"bio"_s, profile.bio},
            {u"emojiStatus"_s, profile.emojiStatus}};
}

AppState *MyProfileState::app() const
{
    return _app;
}

// The fallback may be null as well, so the getters check _app and the repository before use.
MyProfileState::MyProfileState(AppState *app, QObject *parent)
    : QObject(parent), _app(app ? app : ui_services::state())
{
    new CurrentRepoWatch(_app, [this] {
        // Runs first so that views woken by changed() read a subclass's updated state.
        refresh();
        Q_EMIT changed();
    }, this);
}

MessengerRepository *MyProfileState::repository() const
{
    return _app ? _app->repo() : nullptr;
}

bool MyProfileState::hasRepo() const
{
    return repository() != nullptr;
}

bool MyProfileState::isOnline() const
{
    return hasRepo() && repository()->isOnline();
}

QVariantMap MyProfileState::me() const
{
    return hasRepo() ? profileValue(repository()->me()) : QVariantMap();
}

ChatAvatar MyProfileState::meAvatar() const
{
    return hasRepo() ? userAvatar(repository()->me()) : ChatAvatar();
}
