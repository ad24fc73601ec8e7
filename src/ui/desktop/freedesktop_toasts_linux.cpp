// SPDX-License-Identifier: GPL-3.0-or-later
#include "freedesktop_toasts.h"

#include "core/errors.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Sends toasts to the desktop's notification server over D-Bus and turns its signals back into
// taps. Registration comes first, since it learns whether bodies are parsed as markup and
// subscribes to the signals. Once the server has answered a new toast, its id, ours and the
// payload are recorded in three hashes that change together. An action signal then leads from the
// server's id to ours, to the payload and to the tap handler; a close signal drops the record.
const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;

QDBusMessage call(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

void throwOnError(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw StateError(reply.errorName() + u": "_s + reply.errorMessage());
}

} // namespace

// QtDBus delivers signals only to slots of a QObject.
class FreedesktopSignals : public QObject
{
    Q_OBJECT

public:
    explicit FreedesktopSignals(FreedesktopToasts &owner) : _owner(owner) { }

public Q_SLOTS:
    void actionInvoked(uint id, const QString &action) { _owner._onAction(id, action); }
    void notificationClosed(uint id, uint reason)
    {
        Q_UNUSED(reason);
        _owner._onClosed(id);
    }

private:
    FreedesktopToasts &_owner;
};

std::unique_ptr<ToastService> makeSystemToasts()
{
    return std::make_unique<FreedesktopToasts>(QDBusConnection::sessionBus());
}

FreedesktopToasts::FreedesktopToasts(QDBusConnection bus)
    : _bus(std::move(bus))
    , _signals(std::make_unique<FreedesktopSignals>(*this))
{
}

FreedesktopToasts::~FreedesktopToasts()
{
    *_alive = false;
    _bus.disconnect(service, path, interface, u"ActionInvoked"_s, _signals.get(), SLOT(actionInvoked(uint, QString)));
    _bus.disconnect(service, path, interface, u"NotificationClosed"_s, _signals.get(),
                    SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<void> FreedesktopToasts::registerApp(TapHandler onTap)
{
    if (!_bus.isConnected())
        throw StateError(u"no D-Bus session: "_s + _bus.lastError().message());
    // The weak copy lives in the coroutine frame and expires with the object, so the check after
    // the wait reads no member of something already destroyed.
    const std::weak_ptr<bool> alive = _alive;
    const QDBusPendingCall pending = _bus.asyncCall(call(u"GetCapabilities"_s));
    const QDBusMessage reply = co_await pending;
    if (alive.expired())
        co_return;
    throwOnError(reply);
    _bodyMarkup = reply.arguments().value(0).toStringList().contains(u"body-markup"_s);
    _onTap = std::move(onTap);
    _bus.connect(service, path, interface, u"ActionInvoked"_s, _signals.get(), SLOT(actionInvoked(uint, QString)));
    _bus.connect(service, path, interface, u"NotificationClosed"_s, _signals.get(),
                 SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<void> FreedesktopToasts::show(Toast toast)
{
    const QVariantMap hints{{u"suppress-sound"_s, true}};
    const QStringList actions{u"default"_s, QString()};
    // Without markup support, escaping would show "a < b" to the user as "a &lt; b".
    const QString body = _bodyMarkup ? toast.body.toHtmlEscaped() : toast.body;
    // The second argument is the server id to replace, and 0 asks for a new toast, so a further
    // message of the same chat updates its toast in place. The final -1 leaves the expiry time to
    // the server.
    const QVariantList arguments{ToastService::appName(), _serverIds.value(toast.id, 0u), QString(), toast.title,
                                 body, actions, hints, -1};
    const std::weak_ptr<bool> alive = _alive;
    const QDBusPendingCall pending = _bus.asyncCall(call(u"Notify"_s, arguments));
    const QDBusMessage reply = co_await pending;
    if (alive.expired())
        co_return;
    throwOnError(reply);
    const uint serverId = reply.arguments().value(0).toUInt();
    // The server may answer with another id. If toast 7 had server id 12 and now gets 15, dropping
    // the old record first keeps 12 from still leading to 7.
    _forget(toast.id);
    _serverIds.insert(toast.id, serverId);
    _ourIds.insert(serverId, toast.id);
    _payloads.insert(toast.id, toast.payload);
}

QCoro::Task<void> FreedesktopToasts::cancel(int id)
{
    const auto found = _serverIds.constFind(id);
    if (found == _serverIds.cend())
        co_return;
    const uint serverId = *found;
    // Dropped before the call, so the close signal that follows finds no record, and a failed call
    // leaves none behind. The server id was copied first because this invalidates the iterator.
    _forget(id);
    const QVariantList arguments{serverId};
    const QDBusPendingCall pending = _bus.asyncCall(call(u"CloseNotification"_s, arguments));
    const QDBusMessage reply = co_await pending;
    // Only the reply, held in this frame, is used after the wait, so no lifetime check is needed.
    throwOnError(reply);
}

void FreedesktopToasts::_onAction(uint serverId, const QString &action)
{
    const auto found = _ourIds.constFind(serverId);
    if (action != u"default" || found == _ourIds.cend() || !_onTap)
        return;
    const QString payload = _payloads.value(*found);
    // The handler may well show a window and switch accounts; this object stays as it is.
    const TapHandler onTap = _onTap;
    onTap(payload);
}

void FreedesktopToasts::_onClosed(uint serverId)
{
    const auto found = _ourIds.constFind(serverId);
    if (found != _ourIds.cend())
        _forget(*found);
}

void FreedesktopToasts::_forget(int id)
{
    const auto found = _serverIds.constFind(id);
    if (found == _serverIds.cend())
        return;
    // The reverse entry goes first, while the iterator into the other hash is still valid.
    _ourIds.remove(*found);
    _serverIds.remove(id);
    _payloads.remove(id);
}

#include "freedesktop_toasts_linux.moc"
