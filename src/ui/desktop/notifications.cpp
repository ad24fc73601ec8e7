// SPDX-License-Identifier: GPL-3.0-or-later
#include "notifications.h"

#include "notification_text.h"
#include "toast_service.h"

#include "core/detach.h"
#include "core/errors.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "repo/online/online_repository.h"
#include "state/app_state.h"

#include <QDebug>

using namespace Qt::StringLiterals;

// Runs each incoming message through a chain of checks that ends in silence, a tone, or a tone and
// a toast, and leads a tap back to the chat. The hook set on the application state starts the
// chain in a detached coroutine, so the objects involved may disappear during a wait; guarded
// pointers are tested again after it. The toast's payload carries the account and chat, and the
// tap handler splits it again. Sounds and shell are held by reference and must outlive this
// object.
Notifications::Notifications(std::unique_ptr<ToastService> toasts, SoundService &sounds, DesktopShellService &shell,
                             QObject *parent)
    : QObject(parent)
    , _toasts(std::move(toasts))
    , _sounds(sounds)
    , _shell(shell)
{
}

Notifications::~Notifications()
{
    if (_app)
        _app->onIncoming = nullptr;
}

QCoro::Task<void> Notifications::init(AppState &state)
{
    _app = &state;
    const QPointer<Notifications> self(this);
    state.onIncoming = [self](MessengerRepository &repository, const Message &message) {
        if (self)
            detach(self->handleIncoming(&repository, message));
    };
    // A repeated call sets the hook again but registers only if no earlier registration succeeded.
    if (_initialised)
        co_return;
    try {
        const ToastService::TapHandler onTap = [self](const QString &payload) {
            if (self)
                detach(self->_onTap(payload));
        };
        co_await _toasts->registerApp(onTap);
        if (!self)
            co_return;
        _initialised = true;
        // When a tap started the program, its payload takes the same path as a tap in a running
        // one.
        if (const std::optional<QString> launch = _toasts->launchPayload())
            detach(_onTap(*launch));
    } catch (const std::exception &e) {
        if (self)
            qDebug().noquote() << u"notifications: init: "_s + errorText(e);
    }
}

bool Notifications::isAppActive() const
{
    return _app && _app->isActive();
}

QCoro::Task<void> Notifications::handleIncoming(QPointer<MessengerRepository> repository, Message message)
{
    const QPointer<Notifications> self(this);
    const QPointer<AppState> app = _app;
    if (!app || !repository || message.senderId == repository->meId())
        co_return;
    // This reference is used only before the first wait; later checks ask for the settings again,
    // so a switch changed meanwhile counts.
    const Settings &settings = app->settings();
    if (settings.notificationsMuted)
        co_return;
    // Active for this message: the user sees it arrive.
    if (app->isActive() && repository == app->repo())
        co_return;
    try {
        const std::optional<Chat> chat = co_await repository->getChat(message.chatId);
        if (!self || !app || !repository || !chat)
            co_return;
        // In a muted chat only a message that mentions me goes on to the tone.
        if (chat->muted && !notification_text::mentions(message, repository->me()))
            co_return;
        // The tone plays whether or not a toast may be shown.
        co_await _sounds.play(u"notify"_s);
        if (!self || !app || !repository || !_initialised || !app->settings().systemNotifications)
            co_return;

        // The id depends on the chat alone, so a newer message takes the place of that chat's
        // toast.
        Toast toast{.id = notification_text::toastId(message.chatId)};
        const auto *online = qobject_cast<OnlineRepository *>(repository.data());
        // Account "k" and chat "c7" give "k|c7"; a repository that is not online gives "|c7", with
        // an empty account key.
        toast.payload = (online ? online->account().key() : QString()) + u'|' + message.chatId;
        // With text hidden, the sender's name stays out of the toast as well, and no lookup is
        // made.
        if (app->settings().hideNotificationText) {
            toast.title = ToastService::appName();
            toast.body = ::tr(u"notif_new_message"_s);
        } else {
            const std::optional<UserProfile> sender = co_await repository->getUser(message.senderId);
            if (!self || !app || !repository)
                co_return;
            toast.title = sender ? sender->displayName : ::tr(u"unknown_user"_s);
            if (chat->type == ChatType::group)
                toast.title = chat->title + u": "_s + toast.title;
            // With two or more accounts signed in, the title also says which one received the
            // message.
            if (app->sessions().size() >= 2)
                toast.title += u" \u00B7 "_s + repository->me().displayName;
            toast.body = notification_text::messageText(message);
        }
        // The inner handler logs a toast that failed to show; failures of the repository or the
        // tone reach the outer one and stay silent.
        try {
            co_await _toasts->show(toast);
        } catch (const std::exception &e) {
            if (self)
                qDebug().noquote() << u"notifications: show: "_s + errorText(e);
        }
    } catch (const std::exception &) {
        // A chat or sender the repository cannot give: no toast, and nothing to tell the user.
    }
}

QCoro::Task<void> Notifications::_onTap(QString payload)
{
    // The split is at the first bar, so a chat id may contain one but an account key may not. A
    // payload without a bar is ignored.
    const qsizetype bar = payload.indexOf(u'|');
    if (bar < 0)
        co_return;
    const QPointer<Notifications> self(this);
    // A call's toast only brings up the window, as its payload names no account or chat.
    if (payload.startsWith(u"call|")) {
        co_await _shell.showWindow();
        co_return;
    }
    const QString accountKey = payload.left(bar);
    const QString chatId = payload.mid(bar + 1);
    co_await _shell.showWindow();
    if (!self || !_app)
        co_return;
    co_await _app->openFromNotification(accountKey, chatId);
}

QCoro::Task<void> Notifications::showCall(QString callerName, bool video)
{
    // Not awaited, so the toast does not wait for the window.
    detach(_shell.showWindow());
    if (!_initialised)
        co_return;
    // The fixed id lets cancelCall find this toast without keeping any state, and a second call
    // reuses it.
    const Toast toast{.id = callToastId,
                      .title = callerName,
                      .body = video ? ::tr(u"call_incoming_video"_s) : ::tr(u"call_incoming"_s),
                      .payload = u"call|"_s};
    try {
        co_await _toasts->show(toast);
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> Notifications::cancelCall()
{
    if (!_initialised)
        co_return;
    try {
        co_await _toasts->cancel(callToastId);
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> Notifications::clearChat(QString chatId)
{
    if (!_initialised)
        co_return;
    try {
        // The same hash as in handleIncoming, so this reaches the toast shown for that chat.
        co_await _toasts->cancel(notification_text::toastId(chatId));
    } catch (const std::exception &) {
    }
}
