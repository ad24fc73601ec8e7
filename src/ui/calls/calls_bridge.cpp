// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calls/calls_bridge.h"

#include "calls/call.h"
#include "calls/call_manager.h"
#include "calls/call_status.h"
#include "i18n.h"
#include "repo/messenger_repository.h"
#include "repo/online/online_repository.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_task.h"
#include "ui/calls/app_calls.h"
#include "ui/theme/avatar_colors.h"

namespace {

// Without an installed host the message is dropped.
void tell(const QString &key)
{
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(key));
}

// Places a call in steps that each may end it. Both pointers are guarded because the manager or
// repository can be destroyed while the coroutine is suspended.
QCoro::Task<void> placeCall(QPointer<CallManager> manager, QPointer<MessengerRepository> repository, QString chatId,
                            bool video)
{
    // The cast gives null for a null repository as well as for one of another kind, so both end
    // here silently.
    auto *online = qobject_cast<OnlineRepository *>(repository.data());
    if (!manager || !online)
        co_return;
    if (!online->connected()) {
        tell(QStringLiteral("error_offline"));
        co_return;
    }
    const std::optional<Chat> chat = co_await repository->getChat(chatId);
    // Checked again after the wait; a live repository also means that `online`, the same object,
    // is still valid.
    if (!manager || !repository || !chat)
        co_return;
    const std::optional<UserProfile> peer = chat->peer(repository->meId());
    if (!peer)
        co_return;
    const std::shared_ptr<CallSignalling> signalling = manager->signallingOf(*online);
    if (!signalling)
        co_return;
    const std::shared_ptr<Call> call = co_await manager->startCall(signalling, *peer, video);
    if (!call)
        tell(QStringLiteral("call_already"));
}

} // namespace

QColor mixTowardBlack(const QColor &colour, double fraction)
{
    const double keep = 1.0 - fraction;
    return QColor::fromRgbF(float(colour.redF() * keep), float(colour.greenF() * keep), float(colour.blueF() * keep),
                            colour.alphaF());
}

CallsBridge::CallsBridge(CallManager *manager, QObject *parent) : QObject(parent), _manager(manager)
{
    if (!_manager)
        return;
    connect(_manager, &CallManager::currentChanged, this, &CallsBridge::_follow);
    // Taken over without a signal, as nothing can be connected to this object during construction.
    _shown = _manager->currentCall();
}

void CallsBridge::_follow()
{
    const std::shared_ptr<Call> next = _manager ? _manager->currentCall() : nullptr;
    if (next != _shown) {
        // Views hold the bare pointer from current(), so the replaced call is kept alive while
        // they let go of it. Going from A to none to B keeps A; only when B is replaced in turn is
        // A released.
        if (_shown)
            _previous = _shown;
        _shown = next;
    }
    // Emitted even when the call is the same, and after _shown is updated, so that a view reading
    // current() in response gets the new one.
    Q_EMIT currentChanged();
}

CallsBridge *CallsBridge::create(QQmlEngine *, QJSEngine *)
{
    return new CallsBridge(AppCalls::installed());
}

bool CallsBridge::available() const
{
    return _manager != nullptr;
}

Call *CallsBridge::current() const
{
    return _shown.get();
}

void CallsBridge::callChat(MessengerRepository *repository, const QString &chatId, bool video)
{
    // With the bridge as owner, a failure arriving after its destruction is not shown.
    runUiTask(placeCall(_manager, repository, chatId, video), this);
}

void CallsBridge::accept()
{
    if (_manager)
        _manager->pressAccept();
}

void CallsBridge::reject()
{
    if (_manager)
        _manager->pressReject();
}

void CallsBridge::hangup()
{
    if (_manager)
        _manager->pressHangup();
}

QString CallsBridge::status(Call *call) const
{
    return call ? callStatus(*call) : QString();
}

ChatAvatar CallsBridge::avatar(Call *call) const
{
    return call ? userAvatar(call->peer()) : ChatAvatar();
}

QVariantList CallsBridge::backdrop(Call *call) const
{
    // A null call still yields two colours, those for an empty id, so the view needs no special
    // case.
    const auto [top, bottom] = avatarGradient(call ? call->peerId() : QString());
    // The top keeps 65% of its brightness and the bottom 40%, so the backdrop darkens downwards
    // relative to the avatar's gradient.
    return {mixTowardBlack(top, 0.35), mixTowardBlack(bottom, 0.60)};
}
