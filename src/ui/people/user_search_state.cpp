// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/user_search_state.h"

#include "core/detach.h"
#include "repo/messenger_repository.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/view_timer.h"
#include "ui/people/person_values.h"

// Runs a delayed user search against one repository and keeps the last successful answer.
// setText() stores the query and restarts the timer, the timer starts _search(), and the answer
// lands in _found. Excluded ids are filtered out on each read, not in the stored answer.
// _generation rises with each search, each new repository and close(), so only the newest answer
// is kept.
UserSearchState::UserSearchState(QObject *parent) : QObject(parent), _timers(&ViewTimerFactory::qt()) { }

UserSearchState::~UserSearchState() = default;

QObject *UserSearchState::repository() const
{
    return _repo.data();
}

void UserSearchState::setRepository(QObject *repository)
{
    auto *repo = qobject_cast<MessengerRepository *>(repository);
    if (repo == _repo)
        return;
    _repo = repo;
    ++_generation;
    // Cleared before the signals, so that their listeners do not read users of the earlier
    // repository.
    _found.clear();
    Q_EMIT repositoryChanged();
    Q_EMIT resultsChanged();
    // A declared object waits for componentComplete(), when its other properties are set too.
    if (!_declared || _complete)
        _start();
}

void UserSearchState::componentComplete()
{
    _complete = true;
    _start();
}

void UserSearchState::_start()
{
    // Every other local profile is offered before anything is typed.
    if (_repo && !_repo->isOnline() && !_closed)
        detach(_search(QString()));
}

void UserSearchState::setExclude(const QStringList &ids)
{
    if (ids == _exclude)
        return;
    _exclude = ids;
    // No new search is needed: users() applies the new ids to the answer already held.
    Q_EMIT resultsChanged();
}

bool UserSearchState::online() const
{
    return _repo && _repo->isOnline();
}

QList<UserProfile> UserSearchState::users() const
{
    QList<UserProfile> listed;
    for (const UserProfile &user : _found) {
        if (!_exclude.contains(user.id))
            listed << user;
    }
    return listed;
}

std::optional<UserProfile> UserSearchState::user(const QString &id) const
{
    // Looks through the unfiltered answer, so callers have to check exclude() themselves.
    for (const UserProfile &user : _found) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

QVariantList UserSearchState::results() const
{
    return person_values::rows(users());
}

QString UserSearchState::emptyKey() const
{
    // Goes by the text alone and does not look at the results; a single space already counts as
    // typed.
    return _text.isEmpty() ? QStringLiteral("type_to_search") : QStringLiteral("nothing_found");
}

void UserSearchState::setText(const QString &text)
{
    if (_closed)
        return;
    // The same text again sends no signal but still restarts the timer below, so it is searched
    // once more.
    if (text != _text) {
        _text = text;
        Q_EMIT textChanged();
    }
    _pendingQuery = text;
    if (!_debounce) {
        _debounce = _timers->make(false, [this] {
            // An empty text is searched like any other, after the same delay.
            if (!_closed)
                detach(_search(_pendingQuery));
        });
    }
    _debounce->start(debounceMs);
}

void UserSearchState::close()
{
    _closed = true;
    ++_generation;
    if (_debounce)
        _debounce->stop();
    // The search outdated above returns before it would reset the flag, so that is done here.
    _setLoading(false);
}

void UserSearchState::_setLoading(bool loading)
{
    if (loading == _loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

QCoro::Task<void> UserSearchState::_search(QString query)
{
    QPointer<UserSearchState> self(this);
    QPointer<MessengerRepository> repo = _repo;
    if (!repo)
        co_return;
    const quint64 generation = ++_generation;
    _setLoading(true);
    QList<UserProfile> found;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<UserProfile>> asking = repo->searchUsers(query);
        found = co_await std::move(asking);
    } catch (...) {
        // Kept for later, because the check below decides first whether this search still counts;
        // an outdated failure is not shown.
        failure = std::current_exception();
    }
    // A newer search, a closed dialog or another repository: this answer is not shown.
    if (!self || self->_closed || self->_generation != generation)
        co_return;
    // After a failure _found is left alone, so the earlier results stay listed.
    if (failure) {
        if (UiHost *host = ui_services::host())
            host->showError(failure);
    } else {
        self->_found = std::move(found);
        Q_EMIT self->resultsChanged();
    }
    self->_setLoading(false);
}
