// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppState;
class MessengerRepository;

// Follows whichever repository is current: calls back on every AppState change and on the
// current repository's ChatsChanged and ConnectionChanged; when another repository becomes
// current (a toast switched accounts) it listens to that one instead.
class CurrentRepoWatch : public QObject
{
    Q_OBJECT

public:
    CurrentRepoWatch(AppState *app, std::function<void()> onChange, QObject *parent);
    ~CurrentRepoWatch() override;

    MessengerRepository *repo() const { return _repo; }

private:
    void _follow(MessengerRepository *repo);

    QPointer<AppState> _app;
    std::function<void()> _onChange;
    QPointer<MessengerRepository> _repo;
    std::unique_ptr<QObject> _eventsSub;
};
