// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/profile_state.h"

#include "core/detach.h"
#include "core/event_subscription.h"
#include "core/time.h"
#include "i18n.h"
#include "repo/event_stream.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/people/chat_starter.h"
#include "ui/people/person_values.h"
#include "ui/people/profile_status.h"

#include <QClipboard>
#include <QGuiApplication>

// Keeps one user's profile page current. start() drops what belonged to the earlier user or
// repository, subscribes to the repository's events and loads the profile through _load(). Each
// start and each load takes a new number from _loads, so an overtaken answer is dropped. The
// status line is not stored: statusText() works it out from the cached presence on each read, and
// statusChanged says when to read it again. Once _closed is set, by close() or by an opened chat,
// no new load begins and a waiting one is not stored.
ProfileState::ProfileState(QObject *parent) : CurrentRepositoryState(parent), _clock(&Clock::system())
{
    connect(this, &CurrentRepositoryState::repositoryChanged, this, &ProfileState::statusChanged);
}

ProfileState::~ProfileState() = default;

void ProfileState::setUserId(const QString &userId)
{
    if (userId == _userId)
        return;
    _userId = userId;
    Q_EMIT userIdChanged();
    restart();
}

void ProfileState::start()
{
    // The event handler is tied to this context object. Deleting it first keeps a single
    // subscription; at the first start it is null and the delete does nothing.
    delete _subscription.data();
    // Outdates a load begun for the earlier user, even when the return below means that no new one
    // follows.
    ++_loads;
    if (_profile) {
        _profile.reset();
        Q_EMIT profileChanged();
        Q_EMIT statusChanged();
    }
    MessengerRepository *repo = currentRepository();
    if (!repo || _userId.isEmpty() || _closed)
        return;
    if (repo->events()) {
        auto *context = new QObject(this);
        _subscription = context;
        subscribe(repo->events(), &EventStream::event, context, [this](const RepoEvent &event) {
            if (_closed)
                return;
            if (std::holds_alternative<ChatsChanged>(event)) {
                // The shown profile is not cleared here, so the page keeps it until the new one
                // arrives.
                detach(_load());
            } else if (const auto *presence = std::get_if<PresenceChanged>(&event)) {
                if (presence->userId == _userId)
                    Q_EMIT statusChanged();
            }
        });
    }
    // Asked after subscribing, so that a PresenceChanged that follows finds the handler in place.
    // The status line reads the cached presence, not this call's result.
    if (!own())
        detach(repo->presence(_userId));
    detach(_load());
}

bool ProfileState::own() const
{
    MessengerRepository *repo = currentRepository();
    // An empty id is nobody's, so the page is not taken for my own before userId is set.
    return repo && !_userId.isEmpty() && _userId == repo->meId();
}

bool ProfileState::online() const
{
    MessengerRepository *repo = currentRepository();
    return repo && repo->isOnline();
}

QString ProfileState::titleKey() const
{
    return own() ? QStringLiteral("my_profile") : QStringLiteral("user_info");
}

QVariantMap ProfileState::profileValues() const
{
    return _profile ? person_values::row(*_profile) : QVariantMap();
}

QString ProfileState::statusText() const
{
    MessengerRepository *repo = currentRepository();
    if (!repo || _userId.isEmpty())
        return QString();
    const bool mine = own();
    // Looked up only for another user while online; in the other cases the line is chosen without
    // a presence.
    const std::optional<Presence> presence = mine || !repo->isOnline() ? std::nullopt : repo->cachedPresence(_userId);
    return profile_status::line(mine, repo->isOnline(), presence, _clock->now());
}

bool ProfileState::avatarTappable() const
{
    // A profile not yet loaded is not tappable in either mode.
    if (!_profile)
        return false;
    return online() || _profile->avatarPath.has_value();
}

QString ProfileState::sharedChatId() const
{
    MessengerRepository *repo = currentRepository();
    if (!_profile || !repo || own())
        return QString();
    return repo->directChatWith(_userId).value_or(QString());
}

QCoro::Task<void> ProfileState::_load()
{
    QPointer<ProfileState> self(this);
    QPointer<MessengerRepository> repo = currentRepository();
    if (!repo)
        co_return;
    // With loads 4 and 5 both waiting, only 5 can be stored, whichever answers first, because 4 no
    // longer equals _loads.
    const quint64 load = ++_loads;
    // A copy, since _userId may change while getUser() is awaited.
    const QString userId = _userId;
    std::optional<UserProfile> profile;
    if (own()) {
        profile = repo->me();
    } else {
        try {
            QCoro::Task<std::optional<UserProfile>> asking = repo->getUser(userId);
            profile = co_await std::move(asking);
        } catch (...) {
            // A failed read leaves the profile already shown in place.
            co_return;
        }
    }
    // The last read to complete wins; an unknown user keeps the page waiting.
    if (!self || self->_closed || self->_loads != load || !profile)
        co_return;
    self->_profile = std::move(profile);
    Q_EMIT self->profileChanged();
    Q_EMIT self->statusChanged();
}

void ProfileState::sendMessage()
{
    detach(_sendMessage());
}

QCoro::Task<void> ProfileState::_sendMessage()
{
    QPointer<ProfileState> self(this);
    if (_closed || own())
        co_return;
    // Holds the guarded pointer and not a bare this, because it may be called after the page is
    // destroyed.
    std::function<bool()> stillShown = [self] { return self && !self->_closed; };
    QCoro::Task<std::optional<QString>> opening =
        ChatStarter::directChat(currentRepository(), _userId, std::move(stillShown));
    const std::optional<QString> chatId = co_await std::move(opening);
    if (!self || !chatId)
        co_return;
    // Set before the signal, so that whatever handles chatOpened already finds the page closed.
    self->_closed = true;
    Q_EMIT self->chatOpened(*chatId);
}

void ProfileState::copyHandle()
{
    if (!_profile || _profile->username.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(person_values::handleOf(*_profile));
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(QStringLiteral("copied")));
}

void ProfileState::openInHome(const QString &chatId)
{
    if (AppState *app = ui_services::state())
        app->setChatToOpen(chatId);
}

void ProfileState::close()
{
    _closed = true;
    // Ends the events; a load still waiting is stopped by its own check of _closed.
    delete _subscription.data();
}
