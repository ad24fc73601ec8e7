// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/current_repository_state.h"

#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_services.h"

// Resolves the repository a page works on and decides when its start() runs: a given repository
// wins for as long as it lives, then the application's takes over, and restart() holds back in a
// QML-declared object until componentComplete().
QObject *CurrentRepositoryState::repository() const
{
    return currentRepository();
}

MessengerRepository *CurrentRepositoryState::currentRepository() const
{
    if (_given)
        return _given.data();
    AppState *app = ui_services::state();
    return app ? app->repo() : nullptr;
}

void CurrentRepositoryState::setRepository(QObject *repository)
{
    // Null, or an object of another type, casts to null and returns the page to the application's
    // repository.
    auto *repo = qobject_cast<MessengerRepository *>(repository);
    if (repo == _given)
        return;
    _given = repo;
    Q_EMIT repositoryChanged();
    restart();
}

void CurrentRepositoryState::componentComplete()
{
    _complete = true;
    start();
}

void CurrentRepositoryState::restart()
{
    if (!_declared || _complete)
        start();
}
