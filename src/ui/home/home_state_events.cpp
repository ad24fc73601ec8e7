// SPDX-License-Identifier: GPL-3.0-or-later
// The repository's events, presence, incoming messages, opening chats and the start-up chores.
#include "home_state.h"

#include "config.h"
#include "core/detach.h"
#include "core/time.h"
#include "home_chat_list_model.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "state/app_state.h"
#include "state/platform_services.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/chat/view_timer.h"
#include "ui/desktop/notification_text.h"
#include "updates/whats_new.h"

#include <QDebug>

#include <type_traits>
#include <utility>

// Reacts to repository events and timers with list reloads, presence, typing marks, sounds and
// notices, and also opens chats and runs the start-up chores. onEvent() sends each event to one
// branch, and a type without a branch is ignored. _setTyping() and _expireTyping() share
// _typingUntil and a single timer. open() is the way into a chat, also for openPending().
// afterStart() does its work once and begins the update checks, unless the news is shown first;
// then whatsNewClosed() begins them.
void HomeState::onEvent(const RepoEvent &event)
{
    std::visit(
        [this](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ChatsChanged>) {
                _scheduleReload(true);
            } else if constexpr (std::is_same_v<E, MessagesChanged>) {
                _scheduleReload(false, e.chatId);
            } else if constexpr (std::is_same_v<E, ConnectionChanged>) {
                _setConnection(e.status);
                // Back online, presence is asked for past the throttle, since what was loaded
                // before the gap may be stale.
                if (e.status == ConnectionStatus::online)
                    loadPresence(true);
            } else if constexpr (std::is_same_v<E, PresenceChanged>) {
                // Presence events only start the timer, so a burst need not refresh both lists
                // once per event.
                if (_presenceTimer)
                    _presenceTimer->start(presenceDebounceMs);
            } else if constexpr (std::is_same_v<E, IncomingMessage>) {
                detach(notify(e.message));
            } else if constexpr (std::is_same_v<E, RepoError>) {
                if (UiHost *host = ui_services::host())
                    host->showInfo(::tr(e.code));
            } else if constexpr (std::is_same_v<E, TypingEvent>) {
                _setTyping(e.chatId);
            }
        },
        event);
}

void HomeState::_onPresenceTimer()
{
    _list->refreshPresence();
    _rail->refreshPresence();
    // The number carries no data; its change tells the view to read presence again.
    ++_presenceRevision;
    Q_EMIT presenceRevisionChanged();
}

void HomeState::loadPresence(bool force)
{
    if (!_repo || !_repo->isOnline() || !_clock)
        return;
    const int64_t now = _clock->monotonicMs();
    // The separate flag lets the first load through: with the clock at 5000 ms and no stamp yet,
    // 5000 - 0 would already look like a recent load.
    if (!force && _presenceEverLoaded && now - _presenceLoadedAt < presenceThrottleMs)
        return;
    const QString me = _repo->meId();
    QStringList peers;
    QSet<QString> seen;
    for (const Chat &chat : _rail->allChats()) {
        if (chat.type != ChatType::direct)
            continue;
        for (const ChatMember &member : chat.members) {
            if (member.userId == me)
                continue;
            if (!seen.contains(member.userId)) {
                seen.insert(member.userId);
                peers.append(member.userId);
            }
            // The first member who is not me is the one peer of a direct chat, so the loop stops
            // here even when that peer was already listed.
            break;
        }
    }
    // Nothing asked, nothing stamped: an empty list must not hold off the next one for 90 s.
    if (peers.isEmpty())
        return;
    _presenceLoadedAt = now;
    _presenceEverLoaded = true;
    detach(_repo->loadPresence(peers));
}

void HomeState::_setTyping(const QString &chatId)
{
    if (!_clock || !_typingTimer)
        return;
    // A repeated event overwrites the chat's end time and so prolongs its mark.
    _typingUntil.insert(chatId, _clock->monotonicMs() + typingMs);
    _list->setTyping(chatId, true);
    _rail->setTyping(chatId, true);
    // A running timer is left alone, because it is due no later than this chat's end and
    // _expireTyping() sets the next one. If typingMs were 6000, chats typing at 0 and 2000 would
    // share a timer due at 6000, which then restarts for the remaining 2000.
    if (!_typingTimer->isActive())
        _typingTimer->start(typingMs);
}

void HomeState::_expireTyping()
{
    const int64_t now = _clock->monotonicMs();
    int64_t next = 0;
    for (auto it = _typingUntil.begin(); it != _typingUntil.end();) {
        if (it.value() <= now) {
            _list->setTyping(it.key(), false);
            _rail->setTyping(it.key(), false);
            // erase() returns the following entry, so only the other branch steps the iterator.
            it = _typingUntil.erase(it);
        } else {
            next = next == 0 ? it.value() : std::min(next, it.value());
            ++it;
        }
    }
    // Entries that stay end after now, so the interval is positive; zero means no chat is typing
    // and the timer rests.
    if (next > 0)
        _typingTimer->start(int(next - now));
}

void HomeState::_play(const QString &sound)
{
    if (_services.sounds)
        detach(_services.sounds->play(sound));
}

// Takes the message by value because it is still read after the waits.
QCoro::Task<notify_decision::Outcome> HomeState::notify(Message message)
{
    using notify_decision::Outcome;
    const QPointer<HomeState> self(this);
    const QPointer<MessengerRepository> repo = _repo;
    const QPointer<AppState> app = _app;
    if (!repo || !app)
        co_return Outcome::nothing;
    notify_decision::Inputs inputs{
        .notificationsMuted = app->settings().notificationsMuted,
        .appResumed = app->isActive(),
        .windowFocused = app->isActive(),
        .inAppNotifications = app->settings().inAppNotifications,
        .chat = std::nullopt,
        .mentionsMe = false,
        .activeChatId = {},
        .selectedId = {},
    };
    // This test reads only the flags filled in above, so a muted or unfocused program is spared
    // the chat lookup.
    if (!notify_decision::worthLookingUp(inputs))
        co_return Outcome::nothing;
    try {
        inputs.chat = co_await repo->getChat(message.chatId);
        if (!self || !repo || !app)
            co_return Outcome::nothing;
        inputs.mentionsMe = notification_text::mentions(message, repo->me());
        // Read after the wait, so the decision rests on the chat open now and not on the one open
        // when the message came.
        inputs.activeChatId = app->activeChatId();
        inputs.selectedId = _selectedId;
        const Outcome outcome = notify_decision::decide(message, inputs);
        if (outcome == Outcome::incomingSound) {
            _play(QStringLiteral("incoming"));
            co_return outcome;
        }
        if (outcome == Outcome::nothing)
            co_return outcome;
        // Played before the sender is fetched, so a slow profile does not delay the sound.
        _play(QStringLiteral("notify"));
        if (outcome == Outcome::notifySoundAndNotice) {
            std::optional<UserProfile> sender;
            try {
                sender = co_await repo->getUser(message.senderId);
            } catch (const std::exception &) {
                // Without the profile the notice says what the chat says.
            }
            if (!self || !repo)
                co_return Outcome::nothing;
            Q_EMIT noticeRequested(notify_decision::noticeFor(message, *inputs.chat, sender, repo->meId()).toVariant());
        }
        co_return outcome;
    } catch (const std::exception &e) {
        if (self)
            qDebug().noquote() << QStringLiteral("home: notice failed: ") + QString::fromUtf8(e.what());
    }
    co_return Outcome::nothing;
}

void HomeState::open(const QString &chatId)
{
    if (chatId.isEmpty())
        return;
    // Cleared in both layouts, before the choice between selecting the chat and asking for its
    // page.
    if (_services.notifications)
        detach(_services.notifications->clearChat(chatId));
    if (wide())
        setSelectedId(chatId);
    else
        Q_EMIT chatPageRequested(chatId);
}

void HomeState::closeChat()
{
    setSelectedId(QString());
}

void HomeState::openPending()
{
    if (!_app)
        return;
    const QString chatId = _app->chatToOpen();
    if (chatId.isEmpty())
        return;
    // Cleared first: the open below may make the value change again.
    _app->setChatToOpen(QString());
    open(chatId);
}

QCoro::Task<void> HomeState::afterStart()
{
    // Without app state the flag stays unset, so a later call can still do the work.
    if (_afterStartRan || !_app)
        co_return;
    _afterStartRan = true;
    const QPointer<HomeState> self(this);
    const QPointer<AppState> app = _app;
    const Settings &settings = app->settings();
    // A copy, because the update below overwrites the setting while the old version still has to
    // pick the news.
    std::optional<QString> seen = settings.lastSeenVersion;
    // Versions before 0.5 kept no version; a mode chosen in this run is a first start, not one of them.
    if (!seen && app->modeRememberedAtStart())
        seen = QStringLiteral("0.4.0");
    // An empty value also differs from the current version, so a first start stores its version
    // but shows no news.
    if (seen != appVersion()) {
        const auto storeVersion = [](Settings &s) { s.lastSeenVersion = appVersion(); };
        try {
            co_await app->updateSettings(storeVersion);
        } catch (const std::exception &e) {
            // A failed store is only logged; the news and the update checks go on.
            qDebug().noquote() << QStringLiteral("home: storing the seen version failed: ") + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (seen && !whatsNewEntries(*seen).isEmpty()) {
            // The update checks wait for it, so the banner and its dialog never come up behind it.
            _whatsNewOpen = true;
            Q_EMIT whatsNewRequested(*seen);
            co_return;
        }
    }
    _startUpdateChecks();
}

void HomeState::whatsNewClosed()
{
    // The exchange clears the flag, so a second close, or one without an open, does not start the
    // checks again.
    if (std::exchange(_whatsNewOpen, false))
        _startUpdateChecks();
}

void HomeState::_startUpdateChecks()
{
    // The desktop asks no permission for notifications; the update check is the view's.
    Q_EMIT updateCheckDue();
    // The signal above covers the start; the timer brings the later ones.
    _updateTimer = _timers->make(true, [this] { Q_EMIT updateCheckDue(); });
    _updateTimer->start(updateCheckMs);
}
