// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/realtime_hub.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Runs the websocket side: accept() parks the session and passes the socket to QWebSocketServer,
// onNewConnection() joins the two again, and onText() records each frame of a known socket and
// acts on its type. A connection gets events and other users' frames only after its first sync,
// because the senders skip those not synced. Users, chats and contacts live in the shared
// ServerState, where updatePresence() also keeps the online flag.
std::string s(const QString &text)
{
    return text.toStdString();
}

QString textOf(const Json &frame, const char *key)
{
    // A missing key and a value that is not a string both read as empty text, so callers need no
    // type checks of their own.
    const auto it = frame.find(key);
    return it != frame.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}


} // namespace

Json eventFrame(const ServerEvent &event, const QString &deviceId)
{
    // Works on a copy, so one device's envelope gets neither into the stored event nor into
    // another device's frame.
    Json payload = event.payload;
    const auto envelope = event.envelopes.find(deviceId);
    if (envelope != event.envelopes.end())
        payload["envelope"] = envelope->second;
    return Json{{"type", "event"}, {"event", Json{{"id", event.id}, {"type", s(event.type)}, {"payload", payload}}}};
}

RealtimeHub::RealtimeHub(ServerState &state, QObject *parent)
    : QObject(parent), _state(state),
      _server(new QWebSocketServer(QStringLiteral("varnel-test"), QWebSocketServer::NonSecureMode, this))
{
    connect(_server, &QWebSocketServer::newConnection, this, &RealtimeHub::onNewConnection);
}

RealtimeHub::~RealtimeHub()
{
    for (const Connection &c : _connections) {
        if (c.socket)
            c.socket->abort();
    }
}

void RealtimeHub::accept(QTcpSocket *socket, const ServerSession &session)
{
    // The websocket server later returns a QWebSocket that knows nothing of the session, so the
    // peer port links the two. It is stored before handleConnection(), so that it is there
    // whenever the handshake completes.
    _pending[socket->peerPort()] = session;
    socket->setParent(this);
    _server->handleConnection(socket);
}

void RealtimeHub::onNewConnection()
{
    // Drains the queue, since more than one connection may be waiting when the signal is handled.
    while (QWebSocket *socket = _server->nextPendingConnection()) {
        const auto it = _pending.find(socket->peerPort());
        // A socket without a parked session has no known user or device, so it is cut and not
        // kept.
        if (it == _pending.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        _connections.push_back(Connection{socket, it->second});
        // An entry serves one handshake; a later socket from the same port needs its own accept().
        _pending.erase(it);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    }
}

RealtimeHub::Connection *RealtimeHub::find(QWebSocket *socket)
{
    for (Connection &c : _connections) {
        if (c.socket == socket)
            return &c;
    }
    return nullptr;
}

void RealtimeHub::onClosed(QWebSocket *socket)
{
    const auto it = std::find_if(_connections.begin(), _connections.end(),
                                 [&](const Connection &c) { return c.socket == socket; });
    if (it == _connections.end())
        return;
    // Copied first, because erase() destroys the session. The presence update comes after the
    // erase, so that the closed socket no longer counts as online.
    const QString userId = it->session.userId;
    _connections.erase(it);
    socket->deleteLater();
    updatePresence(userId);
}

void RealtimeHub::send(const Connection &connection, const Json &frame)
{
    // The QPointer is null once the socket object is gone; the frame is then dropped.
    if (connection.socket)
        connection.socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

void RealtimeHub::onText(QWebSocket *socket, const QString &text)
{
    // Points into _connections, so it is valid only until an entry is added or removed.
    Connection *connection = find(socket);
    if (!connection)
        return;
    // With exceptions turned off, bad text gives a discarded value. It becomes null, so that the
    // frame is still recorded below, though no type is acted on.
    Json frame = Json::parse(text.toStdString(), nullptr, false);
    if (frame.is_discarded())
        frame = nullptr;
    received.push_back({connection->session.userId, connection->session.deviceId, frame});
    if (frame.is_object()) {
        const QString type = textOf(frame, "type");
        if (type == QLatin1String("sync")) {
            sync(*connection, frame);
        } else if (type == QLatin1String("presence")) {
            // Any state but "away" counts as active, a missing one included.
            connection->active = textOf(frame, "state") != QLatin1String("away");
            updatePresence(connection->session.userId);
        } else if (type == QLatin1String("typing")) {
            typing(*connection, frame);
        } else if (type == QLatin1String("call")) {
            relayCall(*connection, frame);
        }
    }
    Q_EMIT frameReceived();
}

void RealtimeHub::sync(Connection &connection, const Json &frame)
{
    const auto after = frame.find("after");
    // Without an integer cursor the replay starts from 0. With "after" 5, event 5 is skipped and
    // event 6 is sent.
    const int64_t cursor = after != frame.end() && after->is_number_integer() ? after->get<int64_t>() : 0;
    const auto user = _state.users.find(connection.session.userId);
    if (user == _state.users.end())
        return;
    // The replay and the switch to live pushes happen in one go, so no event falls between.
    for (const ServerEvent &event : user->second.events) {
        if (event.id <= cursor)
            continue;
        send(connection, eventFrame(event, connection.session.deviceId));
    }
    send(connection, Json{{"type", "synced"}});
    // Only the first sync makes this socket count for presence. A repeated one replays again from
    // its own cursor and still reports "synced".
    const bool first = !connection.synced;
    connection.synced = true;
    if (first)
        updatePresence(connection.session.userId);
    Q_EMIT socketSynced();
}

void RealtimeHub::push(const QString &userId, const ServerEvent &event)
{
    for (const Connection &c : _connections) {
        // A socket that has not synced gets nothing here; its sync() reads the user's stored
        // events.
        if (!c.synced || c.session.userId != userId)
            continue;
        send(c, eventFrame(event, c.session.deviceId));
    }
}

void RealtimeHub::typing(const Connection &connection, const Json &frame)
{
    const QString chatId = textOf(frame, "chat_id");
    const auto chat = _state.chats.find(chatId);
    // An unknown chat or a sender who is not a member is ignored without an answer.
    if (chat == _state.chats.end() || !chat->second.member(connection.session.userId))
        return;
    const Json out{{"type", "typing"}, {"chat_id", s(chatId)}, {"user_id", s(connection.session.userId)}};
    for (const Connection &c : _connections) {
        // The typing user's own devices are left out, not just the sending socket.
        if (c.synced && c.session.userId != connection.session.userId && chat->second.member(c.session.userId))
            send(c, out);
    }
}

// Relays a call frame to the callee's synced sockets, or to the one device named in "to_device",
// and then to the caller's other devices. When that is refused or reaches nobody, the caller gets
// an answer made to look as if it came from the callee, with the same call_id and the op
// "forbidden" or "offline".
void RealtimeHub::relayCall(const Connection &connection, const Json &frame)
{
    const QString from = connection.session.userId;
    const QString to = textOf(frame, "to");
    const QString toDevice = textOf(frame, "to_device");
    auto answer = [&](const char *op) {
        send(connection, Json{{"type", "call"},
                              {"op", op},
                              {"call_id", s(textOf(frame, "call_id"))},
                              {"from", s(to)},
                              {"from_device", ""},
                              {"self", false}});
    };
    // An empty, own or unknown id gets the same answer as a user who is not among the caller's
    // contacts.
    if (to.isEmpty() || to == from || !_state.users.count(to) || !_state.contactsOf(from).count(to)) {
        answer("forbidden");
        return;
    }
    Json relayed = frame;
    // With callFingerprint set, the callee sees that value in place of each SHA-256 fingerprint in
    // the SDP. Frames without SDP text are relayed with their data unchanged.
    if (!_state.callFingerprint.isEmpty() && relayed.contains("data") && relayed["data"].is_object()
        && relayed["data"].contains("sdp") && relayed["data"]["sdp"].is_string()) {
        static const QRegularExpression line(QStringLiteral("a=fingerprint:sha-256 [0-9A-Fa-f:]+"));
        QString sdp = QString::fromStdString(relayed["data"]["sdp"].get<std::string>());
        sdp.replace(line, QStringLiteral("a=fingerprint:sha-256 ") + _state.callFingerprint);
        relayed["data"]["sdp"] = sdp.toStdString();
    }
    // The sender is taken from the session and overwrites whatever the client wrote in these
    // fields.
    relayed["from"] = s(from);
    relayed["from_device"] = s(connection.session.deviceId);
    relayed["self"] = false;
    int delivered = 0;
    for (const Connection &c : _connections) {
        if (!c.synced || c.session.userId != to)
            continue;
        if (!toDevice.isEmpty() && c.session.deviceId != toDevice)
            continue;
        send(c, relayed);
        ++delivered;
    }
    // A named device that is not connected gives "offline" even while the callee's other devices
    // are. The caller's other devices then hear nothing.
    if (delivered == 0) {
        answer("offline");
        return;
    }
    // The caller's other devices learn what this one did (an accept elsewhere stops their ringing).
    relayed["self"] = true;
    for (const Connection &c : _connections) {
        if (c.synced && c.session.userId == from && c.session.deviceId != connection.session.deviceId)
            send(c, relayed);
    }
}

// Works the online state out anew from all connections, where one synced and active socket is
// enough: with two such devices, closing one changes nothing. Contacts get a frame only when the
// state flips.
void RealtimeHub::updatePresence(const QString &userId)
{
    const auto user = _state.users.find(userId);
    if (user == _state.users.end())
        return;
    bool online = false;
    for (const Connection &c : _connections) {
        if (c.synced && c.active && c.session.userId == userId)
            online = true;
    }
    if (online == user->second.online)
        return;
    // Stored before the loop below, where presenceJson() builds the frames from the state.
    user->second.online = online;
    if (!online)
        user->second.lastSeen = QDateTime::currentDateTimeUtc();
    const std::set<QString> contacts = _state.contactsOf(userId);
    for (const Connection &c : _connections) {
        if (!c.synced || c.session.userId == userId || !contacts.count(c.session.userId))
            continue;
        // Built for each contact separately, since presenceJson() takes the viewer as well as the
        // user.
        Json frame = _state.presenceJson(userId, c.session.userId);
        frame.erase("approx");
        Json out{{"type", "presence"}};
        out.update(frame);
        send(c, out);
    }
}

void RealtimeHub::closeDevice(const QString &deviceId)
{
    for (const Connection &c : _connections) {
        // Closes with a code and reason the client can read, where dropAll() just cuts the
        // connection. Sockets that have not synced are closed too.
        if (c.session.deviceId == deviceId && c.socket)
            c.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("revoked"));
    }
}

void RealtimeHub::dropAll()
{
    for (const Connection &c : _connections) {
        if (c.socket)
            c.socket->abort();
    }
}

int RealtimeHub::openSockets(const QString &userId, const QString &deviceId) const
{
    int count = 0;
    for (const Connection &c : _connections) {
        if (c.synced && c.session.userId == userId && (deviceId.isEmpty() || c.session.deviceId == deviceId))
            ++count;
    }
    return count;
}
