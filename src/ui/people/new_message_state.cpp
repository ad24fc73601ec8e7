// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/new_message_state.h"

#include "core/detach.h"
#include "core/text.h"
#include "repo/messenger_repository.h"
#include "ui/chat/view_timer.h"
#include "ui/people/person_values.h"

#include <QSet>

namespace new_message {

// Builds the new-message page's list from contacts filtered locally and global results fetched
// after a pause in typing. setText() stores the text and arms the timer, the timer starts
// _search(), and its answer replaces _results. The rows and the empty text are computed from these
// fields on each read, so listChanged has to follow a change to them. _generation rises with each
// search, emptied text, new repository and close, which is how a late answer learns that it is
// outdated.
Sections sections(const QString &text, const QList<UserProfile> &contacts, const QList<UserProfile> &found,
                  const QString &meId)
{
    // Both sides are lower-cased, so " AN " becomes "an" and finds "Joanna".
    const QString q = text::trimmed(text).toLower();
    Sections out;
    QSet<QString> listed;
    for (const UserProfile &user : contacts) {
        if (q.isEmpty() || user.displayName.toLower().contains(q) || user.username.toLower().contains(q)) {
            out.contacts << user;
            // Only contacts that matched are noted, so a contact filtered out above can still
            // appear among the global results.
            listed.insert(user.id);
        }
    }
    for (const UserProfile &user : found) {
        if (user.id == meId || listed.contains(user.id))
            continue;
        // A server may list a user twice; the section shows each once.
        listed.insert(user.id);
        out.global << user;
    }
    return out;
}

} // namespace new_message

NewMessageState::NewMessageState(QObject *parent) : ChatStarter(parent), _timers(&ViewTimerFactory::qt()) { }

NewMessageState::~NewMessageState() = default;

void NewMessageState::repositoryReady()
{
    // A search still running for the earlier repository stops at its generation check without
    // touching _searching, so the flag is reset here.
    ++_generation;
    _contacts.clear();
    _results.clear();
    _setSearching(false);
    Q_EMIT listChanged();
    if (repo() && isOpen())
        detach(_loadContacts());
}

void NewMessageState::setText(const QString &text)
{
    if (!isOpen() || text == _text)
        return;
    _text = text;
    if (_debounce)
        _debounce->stop();
    const QString query = text::trimmed(text);
    if (query.isEmpty()) {
        // The running search's answer is not wanted either.
        ++_generation;
        _results.clear();
        _setSearching(false);
    } else {
        _pendingQuery = query;
        // The timer is made once, at the first text that is not blank, so setTimers() has no
        // effect on it afterwards. Its callback reads _pendingQuery when it fires and so serves
        // every later text too.
        if (!_debounce) {
            _debounce = _timers->make(false, [this] {
                if (isOpen())
                    detach(_search(_pendingQuery));
            });
        }
        _debounce->start(debounceMs);
    }
    Q_EMIT listChanged();
}

bool NewMessageState::showActions() const
{
    return text::trimmed(_text).isEmpty();
}

new_message::Sections NewMessageState::sections() const
{
    return new_message::sections(_text, _contacts, _results, repo() ? repo()->meId() : QString());
}

QVariantList NewMessageState::rows() const
{
    const new_message::Sections parts = sections();
    QVariantList rows;
    auto section = [&rows](const QString &key, const QList<UserProfile> &users) {
        // A section without users gets no heading either.
        if (users.isEmpty())
            return;
        rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("heading")}, {QStringLiteral("key"), key}});
        for (const UserProfile &user : users)
            rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("person")},
                                    {QStringLiteral("person"), person_values::row(user)}});
    };
    section(QStringLiteral("contacts"), parts.contacts);
    section(QStringLiteral("global_search"), parts.global);
    return rows;
}

QString NewMessageState::emptyKey() const
{
    const new_message::Sections parts = sections();
    if (!parts.contacts.isEmpty() || !parts.global.isEmpty() || _searching)
        return QString();
    return showActions() ? QStringLiteral("no_contacts") : QStringLiteral("nothing_found");
}

void NewMessageState::close()
{
    ChatStarter::close();
    ++_generation;
    if (_debounce)
        _debounce->stop();
}

void NewMessageState::_setSearching(bool searching)
{
    if (searching == _searching)
        return;
    _searching = searching;
    Q_EMIT searchingChanged();
    // emptyKey() depends on _searching, so the list's readers need telling as well.
    Q_EMIT listChanged();
}

QCoro::Task<void> NewMessageState::_loadContacts()
{
    QPointer<NewMessageState> self(this);
    QPointer<MessengerRepository> repository = repo();
    QList<UserProfile> contacts;
    try {
        QCoro::Task<QList<UserProfile>> asking = repository->contacts();
        contacts = co_await std::move(asking);
    } catch (...) {
        // A failed load leaves the contacts as they are and says nothing.
        co_return;
    }
    // The repository is compared instead of _generation, because a search started meanwhile raises
    // that number and would wrongly discard the contacts.
    if (!self || !self->isOpen() || self->repo() != repository)
        co_return;
    self->_contacts = std::move(contacts);
    Q_EMIT self->listChanged();
}

QCoro::Task<void> NewMessageState::_search(QString query)
{
    QPointer<NewMessageState> self(this);
    QPointer<MessengerRepository> repository = repo();
    if (!repository)
        co_return;
    // With searches 3 and 4 both waiting, _generation is 4, so the answer to 3 is dropped
    // whichever comes first.
    const quint64 generation = ++_generation;
    _setSearching(true);
    QList<UserProfile> found;
    bool failed = false;
    try {
        QCoro::Task<QList<UserProfile>> asking = repository->searchUsers(query);
        found = co_await std::move(asking);
    } catch (...) {
        // The earlier results stay and nothing is said.
        failed = true;
    }
    // An outdated search must leave the searching flag alone: it may already belong to a newer
    // one.
    if (!self || !self->isOpen() || self->_generation != generation)
        co_return;
    if (!failed)
        self->_results = std::move(found);
    self->_setSearching(false);
    Q_EMIT self->listChanged();
}
