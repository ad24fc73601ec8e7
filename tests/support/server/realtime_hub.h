// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "server/received_frame.h"
#include "server/server_state.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The event frame as one device sees it: with its own envelope only.
Json eventFrame(const ServerEvent &event, const QString &deviceId);

// The websocket side of the test server: authenticated sockets per device, replay after
// "sync", live events, and the relay of typing, presence and call frames.
class RealtimeHub : public QObject
{
    Q_OBJECT

public:
    explicit RealtimeHub(ServerState &state, QObject *parent = nullptr);
    ~RealtimeHub() override;

    // Takes over an upgrade request whose bearer token was checked already.
    void accept(QTcpSocket *socket, const ServerSession &session);
    // Pushes an event to the user's synced sockets.
    void push(const QString &userId, const ServerEvent &event);
    void closeDevice(const QString &deviceId);
    void dropAll();
    // Synced sockets of this device (or of any device of the user when deviceId is empty).
    int openSockets(const QString &userId, const QString &deviceId = {}) const;

    std::vector<ReceivedFrame> received;

Q_SIGNALS:
    void frameReceived();
    void socketSynced();

private:
    struct Connection
    {
        QPointer<QWebSocket> socket;
        ServerSession session;
        bool synced = false;
        bool active = true;
    };

    void onNewConnection();
    void onText(QWebSocket *socket, const QString &text);
    void onClosed(QWebSocket *socket);
    void send(const Connection &connection, const Json &frame);
    void sync(Connection &connection, const Json &frame);
    void typing(const Connection &connection, const Json &frame);
    void relayCall(const Connection &connection, const Json &frame);
    void updatePresence(const QString &userId);
    Connection *find(QWebSocket *socket);

    ServerState &_state;
    QWebSocketServer *_server;
    std::map<quint16, ServerSession> _pending; // by the peer port of the upgrading socket
    std::vector<Connection> _connections;
};
