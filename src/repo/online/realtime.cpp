// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/realtime.h"

#include "core/detach.h"
#include "repo/online/realtime_frame.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace {

// Waits until a socket reaches a state (connected, or gone) or a limit passes.
class SocketWait : public QObject
{
    Q_OBJECT

public:
    enum class Until { connected, disconnected };

    // Several signals can settle the wait, and the first one to call end decides. Construct it
    // before calling open or close, so that a signal sent during that call is already caught.
    SocketWait(QWebSocket *socket, Until until, std::chrono::milliseconds limit)
    {
        if (until == Until::connected)
            connect(socket, &QWebSocket::connected, this, [this] { end(true); });
        // Losing the connection is the goal of one wait and the failure of the other, so the
        // result depends on what was waited for.
        connect(socket, &QWebSocket::disconnected, this, [this, until] { end(until == Until::disconnected); });
        connect(socket, &QWebSocket::stateChanged, this, [this, until](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState)
                end(until == Until::disconnected);
        });
        // While closing, an error settles nothing: the wait goes on until the socket is gone or
        // the limit passes.
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, until] {
            if (until == Until::connected)
                end(false);
        });
        connect(socket, &QObject::destroyed, this, [this, until] { end(until == Until::disconnected); });
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { end(false); });
        _timer.start(limit);
    }

    bool done() const { return _done; }
    bool succeeded() const { return _succeeded; }

Q_SIGNALS:
    void ended();

private:
    // The result is stored before the signal goes out, because ended resumes the waiting
    // coroutine, which reads it and may then destroy this object. Nothing may touch a member after
    // the emit.
    void end(bool success)
    {
        if (_done)
            return;
        _done = true;
        _succeeded = success;
        _timer.stop();
        Q_EMIT ended();
    }

    QTimer _timer;
    bool _done = false;
    bool _succeeded = false;
};

// Gives the result of a wait, which must outlive the call since it is held by reference.
QCoro::Task<bool> finished(SocketWait &wait)
{
    // A wait that has already ended will not emit again, so awaiting its signal would hang
    // forever.
    if (!wait.done())
        co_await qCoro(&wait, &SocketWait::ended);
    co_return wait.succeeded();
}

} // namespace

Realtime::Realtime(QString server, RealtimeCallbacks callbacks, RealtimeOptions options, QObject *parent)
    : QObject(parent),
      _server(std::move(server)),
      _callbacks(std::move(callbacks)),
      _options(std::move(options)),
      _chain(std::make_unique<SerialQueue>())
{
    if (!_options.random)
        _options.random = [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); };
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, [this] { (void)_connect(); });
    connect(&_pingTimer, &QTimer::timeout, this, &Realtime::_onPingDue);
}

Realtime::~Realtime()
{
    // This must come before the aborts: they can resume _connect, which checks its weak pointer to
    // _alive before it touches a member.
    _alive.reset();
    _running = false;
    _retryTimer.stop();
    _pingTimer.stop();
    // Suspended attempts resume here and find the client gone.
    if (_opening)
        _opening->abort();
    if (_channel) {
        // Disconnected first, so that the abort does not call back into _onClosed during
        // destruction.
        _channel->disconnect(this);
        _channel->abort();
    }
}

std::chrono::milliseconds Realtime::retryDelay(int attempt, std::chrono::milliseconds unit,
                                              std::chrono::milliseconds jitter)
{
    // The clamp keeps the shift in range and the cap limits the wait to 30 units. With a unit of
    // one second, attempts 1 to 4 give 2, 4, 8 and 16 s, and attempts 5 and 6 give 30 s, before
    // jitter.
    const int steps = std::min(1 << std::clamp(attempt, 0, maxAttempt), 30);
    return unit * steps + jitter;
}

std::optional<std::chrono::milliseconds> Realtime::pendingRetry() const
{
    if (!_retryTimer.isActive())
        return std::nullopt;
    // This is the whole interval the timer was started with, not the time left.
    return _retryTimer.intervalAsDuration();
}

void Realtime::start()
{
    if (_running)
        return;
    // Set before connecting, because _connect gives up at once when not running.
    _running = true;
    (void)_connect();
}

void Realtime::kick()
{
    // An attempt still fetching its token or opening does not count as a channel, so a kick starts
    // a new attempt that supersedes it.
    if (!_running || _channel)
        return;
    _retryTimer.stop();
    // The back-off starts over: if this attempt fails too, the next wait is 2 units plus jitter.
    _attempt = 0;
    (void)_connect();
}

void Realtime::_status(ConnectionStatus status)
{
    if (_callbacks.onStatus)
        _callbacks.onStatus(status);
}

QCoro::Task<void> Realtime::_connect()
{
    // Copied before the first suspension, since _alive itself cannot be read once the client is
    // destroyed.
    const std::weak_ptr<bool> alive = _alive;
    if (!_running)
        co_return;
    // A newer attempt (a kick) supersedes this one: at most one socket is kept.
    const uint64_t generation = ++_generation;
    _status(ConnectionStatus::connecting);

    std::optional<QString> token;
    try {
        token = co_await _callbacks.tokenSource();
    } catch (...) {
        // A token source that throws is treated like one that has no token: the attempt ends and a
        // retry is scheduled.
        token.reset();
    }
    // The order matters: _generation is a member and may be read only when the client still
    // exists.
    if (alive.expired() || generation != _generation)
        co_return;
    if (!_running)
        co_return;
    const QUrl server(_server);
    // The bearer token never travels in clear, whatever address a settings file holds.
    if (!token || server.scheme() != QLatin1String("https") || server.host().isEmpty()) {
        _scheduleRetry();
        co_return;
    }

    QUrl address = server;
    address.setScheme(QStringLiteral("wss"));
    // The endpoint is appended to the path of the server address, so a server under "/chat" is
    // reached at "/chat/api/v1/ws".
    address.setPath(server.path() + QStringLiteral("/api/v1/ws"));
    QNetworkRequest request(address);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(_options.tls);
    // Lets the destructor abort a socket that has not become _channel yet.
    _opening = socket;
    SocketWait opened(socket, SocketWait::Until::connected, _options.openTimeout);
    socket->open(request);
    const bool ok = co_await finished(opened);
    if (alive.expired())
        co_return;
    // A newer attempt may have stored its own socket here meanwhile; that one must stay.
    if (_opening == socket)
        _opening = nullptr;
    if (!ok) {
        socket->abort();
        socket->deleteLater();
        // A superseded attempt schedules nothing, as the newer one looks after its own retry.
        if (_running && generation == _generation)
            _scheduleRetry();
        co_return;
    }
    // The socket opened too late, after a stop or a newer attempt. It is closed in the background
    // and never becomes the channel.
    if (!_running || generation != _generation) {
        (void)_closeBounded(socket, _options.closeTimeout);
        co_return;
    }

    // From here connected() is true and frames can be sent, but the status stays at connecting
    // until the synced marker is handled.
    _channel = socket;
    connect(socket, &QWebSocket::textMessageReceived, this, &Realtime::_onFrame);
    // The handlers capture their socket so that _onClosed can tell the current channel from an
    // older one.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onClosed(socket); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket] { _onClosed(socket); });
    connect(socket, &QWebSocket::pong, this, [this] { _pongPending = false; });
    _pongPending = false;
    _pingTimer.start(_options.pingInterval);

    Json sync = Json::object();
    // Asks the server to replay what came after the last handled event; 0 stands for no event
    // handled so far.
    sync["type"] = "sync";
    sync["after"] = _callbacks.cursorSource ? _callbacks.cursorSource() : 0;
    _send(sync);
    // A presence frame sent without a socket is dropped, so an away state set in the meantime has
    // to be repeated on the new connection.
    if (!_active) {
        Json away = Json::object();
        away["type"] = "presence";
        away["state"] = "away";
        _send(away);
    }
}

void Realtime::_onClosed(QWebSocket *socket)
{
    // One loss can raise both an error and a disconnect. The first clears _channel, so the second
    // stops here and only one retry is scheduled.
    if (socket != _channel)
        return;
    // Disconnected before the abort below, whose own signals would otherwise come back to this
    // object.
    socket->disconnect(this);
    _channel = nullptr;
    _pingTimer.stop();
    // After an error the socket may still be open: drop it, one socket at most.
    socket->abort();
    socket->deleteLater();
    if (_running)
        _scheduleRetry();
}

void Realtime::_scheduleRetry()
{
    if (!_running)
        return;
    _status(ConnectionStatus::offline);
    // Counted up before the delay is computed, so the first failure waits 2 units plus a jitter
    // below one unit: from 2 s to just under 3 s by default.
    _attempt = std::min(_attempt + 1, maxAttempt);
    const auto unit = _options.backoffUnit;
    // The bound is kept at 1 or more, because a unit below one millisecond leaves no range to draw
    // from.
    const auto jitter = std::chrono::milliseconds(_options.random(std::max<int>(1, int(unit.count()))));
    _retryTimer.stop();
    _retryTimer.start(retryDelay(_attempt, unit, jitter));
}

// Each tick checks the answer to the previous ping and then sends the next. With the default 20 s
// interval, a silent connection is dropped about 40 s after its last answered ping.
void Realtime::_onPingDue()
{
    if (!_channel)
        return;
    // No answer to the last ping: the connection is dead even if the socket has not noticed.
    if (_pongPending) {
        _onClosed(_channel);
        return;
    }
    _pongPending = true;
    _channel->ping();
}

void Realtime::_onFrame(const QString &text)
{
    // A frame that cannot be read is dropped; the socket stays open.
    std::optional<realtime_frame::Incoming> frame = realtime_frame::parse(text);
    if (!frame)
        return;
    if (auto *event = std::get_if<realtime_frame::Event>(&*frame)) {
        // Events and the synced marker share the queue, so synced is handled only after the events
        // that arrived before it. Typing, presence and call frames skip the queue and may overtake
        // waiting events.
        detach(_chain->run([this, event = std::move(event->event)]() { return _handleEvent(event); }));
    } else if (std::holds_alternative<realtime_frame::Synced>(*frame)) {
        // Taken on arrival, not when the queue gets to it, so that a marker from an older
        // connection can be recognised.
        const uint64_t generation = _generation;
        detach(_chain->run([this, generation]() { return _handleSynced(generation); }));
    } else if (const auto *typing = std::get_if<realtime_frame::Typing>(&*frame)) {
        if (_callbacks.onTyping)
            _callbacks.onTyping(typing->chatId, typing->userId);
    } else if (const auto *presence = std::get_if<realtime_frame::Presence>(&*frame)) {
        if (_callbacks.onPresence)
            _callbacks.onPresence(presence->userId, presence->online, presence->lastSeen);
    } else if (const auto *call = std::get_if<realtime_frame::Call>(&*frame)) {
        if (_callbacks.onCall)
            _callbacks.onCall(call->frame);
    }
}

QCoro::Task<void> Realtime::_handleEvent(Json event)
{
    // Events still queued when stop() came are dropped; the next session replays them from the cursor.
    if (!_running)
        co_return;
    try {
        if (_callbacks.onEvent)
            co_await _callbacks.onEvent(std::move(event));
    } catch (...) {
        // A failed event does not hold up the ones after it.
    }
}

QCoro::Task<void> Realtime::_handleSynced(uint64_t generation)
{
    // The marker of a connection that has since dropped must not report online.
    if (!_running || !_channel || generation != _generation)
        co_return;
    // The back-off is reset here and not when the socket opens, so a server that accepts
    // connections but drops them before syncing still meets growing delays.
    _attempt = 0;
    _status(ConnectionStatus::online);
    if (_callbacks.onSynced)
        _callbacks.onSynced();
}

void Realtime::_send(const Json &frame)
{
    // Without a channel the frame is dropped silently, not kept for later.
    if (_channel)
        _channel->sendTextMessage(QString::fromUtf8(json::dump(frame)));
}

void Realtime::sendPresence(bool active)
{
    // Remembered even without a socket, for _connect to use.
    _active = active;
    Json frame = Json::object();
    frame["type"] = "presence";
    frame["state"] = active ? "active" : "away";
    _send(frame);
}

void Realtime::sendTyping(const QString &chatId)
{
    Json frame = Json::object();
    frame["type"] = "typing";
    frame["chat_id"] = json::fromQString(chatId);
    _send(frame);
}

bool Realtime::sendCall(const Json &frame)
{
    if (!_channel || !frame.is_object())
        return false;
    _send(realtime_frame::outgoingCall(frame));
    // True means the frame was handed to the socket, not that the server received it.
    return true;
}

QCoro::Task<void> Realtime::stop()
{
    const std::weak_ptr<bool> alive = _alive;
    // An attempt still waiting for its token or its socket is not interrupted; it sees this flag
    // when it resumes and gives up.
    _running = false;
    _retryTimer.stop();
    _pingTimer.stop();
    if (QWebSocket *socket = _channel) {
        socket->disconnect(this);
        // Cleared before the wait, so that nothing more is sent while the socket closes.
        _channel = nullptr;
        co_await _closeBounded(socket, _options.closeTimeout);
        if (alive.expired())
            co_return;
    }
    _status(ConnectionStatus::offline);
}

// Static and free of members, so it can run on after the client is gone. The guarded pointer
// notices when the socket, a child of the client, is destroyed during the wait.
QCoro::Task<void> Realtime::_closeBounded(QWebSocket *socket, std::chrono::milliseconds limit)
{
    QPointer<QWebSocket> guard(socket);
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        SocketWait closed(socket, SocketWait::Until::disconnected, limit);
        socket->close();
        // The close waits for the server's answer and has no limit of its own.
        if (!co_await finished(closed) && guard)
            socket->abort();
    }
    if (guard)
        socket->deleteLater();
}

#include "realtime.moc"
