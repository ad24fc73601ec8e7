// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/json.h"
#include "server/test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QWebSocket>

#include <memory>

// The text of a JSON string, empty for anything else.
inline QString jtext(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Plain Qt clients of the test server, for its own tests.
struct ServerReply
{
    int status = 0; // 0 when no answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    Json json; // null unless the body is JSON

    QString errorCode() const;
};

class ServerClient
{
public:
    explicit ServerClient(TestServer &server) : _server(server) { }

    // Waits for the answer, at most timeoutMs without progress.
    ServerReply send(const QByteArray &method, const QString &path, const Json &body = nullptr,
                     const QByteArray &bearer = {}, int timeoutMs = 10000, const QUrlQuery &query = {});
    ServerReply sendRaw(const QByteArray &method, const QString &path, const QByteArray &body,
                        const QByteArray &contentType, const QByteArray &bearer, const QUrlQuery &query = {});

private:
    ServerReply finish(QNetworkReply *reply, int timeoutMs);

    TestServer &_server;
    QNetworkAccessManager _nam;
};

// One websocket of a device that collects every frame it receives.
class SocketClient
{
public:
    SocketClient(TestServer &server, const QByteArray &bearer);
    // Opens and waits for the handshake; false when it failed.
    bool open();
    void send(const Json &frame);
    // Waits until a frame of this type arrived (counting from the first unread one); null on time-out.
    Json waitFor(const QString &type, int timeoutMs = 5000);
    // Every frame received so far.
    QList<Json> frames;
    QWebSocket socket;

private:
    TestServer &_server;
    QByteArray _bearer;
    qsizetype _read = 0;
};
