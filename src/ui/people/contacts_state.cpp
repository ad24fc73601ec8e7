// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/contacts_state.h"

#include "core/detach.h"
#include "core/event_subscription.h"
#include "core/time.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "ui/chat/presence_text.h"
#include "ui/people/chat_starter.h"
#include "ui/people/person_values.h"

namespace contacts_filter {

// Holds the contacts page's list and builds its rows through this filter. start() empties the
// list, loads it and listens to the repository's events: a chat change loads again, while a
// presence change only signals, because rows() reads the cached presences at each call. Loads are
// numbered, and only the newest may store its answer. close() ends the listening and makes late
// answers count for nothing.
QList<UserProfile> apply(const QList<UserProfile> &contacts, const QString &query)
{
    const QString q = query.toLower();
    QList<UserProfile> shown;
    for (const UserProfile &user : contacts) {
        if (q.isEmpty() || user.displayName.toLower().contains(q) || user.username.toLower().contains(q))
            shown << user;
    }
    return shown;
}

} // namespace contacts_filter

ContactsState::ContactsState(QObject *parent) : CurrentRepositoryState(parent), _clock(&Clock::system()) { }

ContactsState::~ContactsState() = default;

void ContactsState::setQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    Q_EMIT rowsChanged();
}

void ContactsState::start()
{
    // Goes first so that a restart does not leave two contexts behind; on the first start the
    // pointer is null and the delete does nothing.
    delete _subscription.data();
    // Until the new load answers, loaded() is false and rows() is empty, so contacts of the
    // previous repository do not linger.
    _contacts.reset();
    Q_EMIT rowsChanged();
    MessengerRepository *repo = currentRepository();
    if (!repo || _closed)
        return;
    detach(_load());
    if (repo->events()) {
        auto *context = new QObject(this);
        _subscription = context;
        subscribe(repo->events(), &EventStream::event, context, [this](const RepoEvent &event) {
            if (_closed)
                return;
            if (std::holds_alternative<PresenceChanged>(event))
                Q_EMIT rowsChanged();
            else if (std::holds_alternative<ChatsChanged>(event))
                detach(_load());
        });
    }
}

QCoro::Task<void> ContactsState::_load()
{
    QPointer<ContactsState> self(this);
    QPointer<MessengerRepository> repo = currentRepository();
    if (!repo)
        co_return;
    // With loads 1 and 2 under way _loads is 2, so the answer to 1 is discarded whichever comes
    // first, even if 2 fails.
    const quint64 load = ++_loads;
    QList<UserProfile> contacts;
    try {
        QCoro::Task<QList<UserProfile>> asking = repo->contacts();
        contacts = co_await std::move(asking);
    } catch (...) {
        // A failed reload keeps the list already shown; a failed first load leaves loaded() false.
        co_return;
    }
    // self is tested first because the next two checks read its members; repo is needed for the
    // presences below.
    if (!self || self->_closed || self->_loads != load || !repo)
        co_return;
    // The ids are gathered before the list is moved into the member, which leaves the local one
    // unusable.
    QStringList ids;
    for (const UserProfile &user : std::as_const(contacts))
        ids << user.id;
    self->_contacts = std::move(contacts);
    Q_EMIT self->rowsChanged();
    // Online accounts announce the presences with one PresenceChanged; local profiles do nothing.
    detach(repo->loadPresence(ids));
}

QList<UserProfile> ContactsState::shown() const
{
    // Empty both before a load has answered and when nothing matches; loaded() tells the two
    // apart.
    return _contacts ? contacts_filter::apply(*_contacts, _query) : QList<UserProfile>();
}

QVariantList ContactsState::rows() const
{
    MessengerRepository *repo = currentRepository();
    QVariantList rows;
    const QDateTime now = _clock->now();
    for (const UserProfile &user : shown()) {
        QVariantMap row = person_values::row(user);
        const std::optional<Presence> presence = repo ? repo->cachedPresence(user.id) : std::nullopt;
        // Without a cached presence the subtitle falls back to the handle, and subtitleOnline is
        // false.
        row.insert(QStringLiteral("subtitle"), presence ? presenceText(*presence, now) : person_values::handleOf(user));
        row.insert(QStringLiteral("subtitleOnline"), presence && presence->online);
        rows.append(row);
    }
    return rows;
}

void ContactsState::openDirect(const QString &userId)
{
    detach(_openDirect(userId));
}

QCoro::Task<void> ContactsState::_openDirect(QString userId)
{
    QPointer<ContactsState> self(this);
    std::function<bool()> stillShown = [self] { return self && !self->_closed; };
    QCoro::Task<std::optional<QString>> opening =
        ChatStarter::directChat(currentRepository(), std::move(userId), std::move(stillShown));
    const std::optional<QString> chatId = co_await std::move(opening);
    if (self && chatId)
        Q_EMIT self->chatOpened(*chatId);
}

void ContactsState::close()
{
    // Nothing here clears this flag again, so a later start() only empties the list and returns.
    _closed = true;
    delete _subscription.data();
}
