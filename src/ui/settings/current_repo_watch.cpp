// SPDX-License-Identifier: GPL-3.0-or-later
#include "current_repo_watch.h"

#include "core/event_subscription.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"

// Relays application and repository events to one callback. The repository subscription is tied to
// _eventsSub, a plain QObject that _follow() destroys and remakes to move to another repository.
CurrentRepoWatch::CurrentRepoWatch(AppState *app, std::function<void()> onChange, QObject *parent)
    : QObject(parent), _app(app), _onChange(std::move(onChange))
{
    if (!app)
        return;
    connect(app, &AppState::changed, this, [this] {
        if (!_app)
            return;
        // With no repository _eventsSub stays empty, so every change tries to follow again.
        if (_app->repo() != _repo.data() || !_eventsSub)
            _follow(_app->repo());
        // Called after the switch, so the callback already sees the new repository through repo().
        _onChange();
    });
    _follow(app->repo());
}

CurrentRepoWatch::~CurrentRepoWatch() = default;

void CurrentRepoWatch::_follow(MessengerRepository *repo)
{
    _eventsSub.reset();
    _repo = repo;
    if (!repo)
        return;
    _eventsSub = std::make_unique<QObject>();
    subscribe(repo->events(), &EventStream::event, _eventsSub.get(), [this](const RepoEvent &event) {
        if (std::holds_alternative<ChatsChanged>(event) || std::holds_alternative<ConnectionChanged>(event))
            _onChange();
    });
}
