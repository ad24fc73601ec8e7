// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_client.h"

#include <QBuffer>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

// Turns Qt's asynchronous network calls into blocking ones for the server tests. Both HTTP senders
// build a request with the test server's TLS settings and pass the reply to finish, which waits
// and copies out status, error and body, so a refusal comes back as values to compare. The
// websocket client collects frames through a signal handler while its waiting methods run the
// event loop.
QString ServerReply::errorCode() const
{
    if (!json.is_object() || !json.contains("error"))
        return {};
    return QString::fromStdString(json["error"].value("code", std::string()));
}

ServerReply ServerClient::send(const QByteArray &method, const QString &path, const Json &body,
                               const QByteArray &bearer, int timeoutMs, const QUrlQuery &query)
{
    QNetworkRequest request(_server.url(path, query));
    request.setSslConfiguration(TestServer::clientSslConfiguration());
    request.setTransferTimeout(timeoutMs);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", bearer);
    QByteArray data;
    // A null body means none at all: no data and no content type.
    if (!body.is_null()) {
        data = QByteArray::fromStdString(body.dump());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    return finish(_nam.sendCustomRequest(request, method, data), timeoutMs);
}

ServerReply ServerClient::sendRaw(const QByteArray &method, const QString &path, const QByteArray &body,
                                  const QByteArray &contentType, const QByteArray &bearer, const QUrlQuery &query)
{
    QNetworkRequest request(_server.url(path, query));
    request.setSslConfiguration(TestServer::clientSslConfiguration());
    request.setTransferTimeout(10000);
    request.setRawHeader("Authorization", bearer);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return finish(_nam.sendCustomRequest(request, method, body), 10000);
}

ServerReply ServerClient::finish(QNetworkReply *reply, int timeoutMs)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A finished reply will not signal again, so waiting on it would only run out the clock. The
    // extra 5 seconds let the request's own time-out end it first: for 300 ms the wait lasts at
    // most 5300 ms.
    if (!reply->isFinished())
        finished.wait(timeoutMs + 5000);
    ServerReply out;
    out.error = reply->error();
    // Without an answer the attribute is invalid, and toInt turns that into 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen())
        out.body = reply->readAll();
    if (!out.body.isEmpty()) {
        // The last argument turns parse exceptions off; bad text gives a discarded value, replaced
        // by null below.
        out.json = Json::parse(out.body.toStdString(), nullptr, false);
        if (out.json.is_discarded())
            out.json = nullptr;
    }
    reply->deleteLater();
    return out;
}

SocketClient::SocketClient(TestServer &server, const QByteArray &bearer) : _server(server), _bearer(bearer)
{
    socket.setSslConfiguration(TestServer::clientSslConfiguration());
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
        Json frame = Json::parse(text.toStdString(), nullptr, false);
        // A frame that is not JSON is kept as null, so frames counts every text message.
        frames.append(frame.is_discarded() ? Json(nullptr) : frame);
    });
}

bool SocketClient::open()
{
    QNetworkRequest request(_server.webSocketUrl());
    if (!_bearer.isEmpty())
        request.setRawHeader("Authorization", _bearer);
    // Both spies exist before the socket opens, so no signal is missed; watching for disconnected
    // ends the wait early on a refusal.
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(request);
    (void)QTest::qWaitFor([&] { return connected.count() > 0 || disconnected.count() > 0; }, 5000);
    return connected.count() > 0;
}

void SocketClient::send(const Json &frame)
{
    socket.sendTextMessage(QString::fromStdString(frame.dump()));
}

Json SocketClient::waitFor(const QString &type, int timeoutMs)
{
    const std::string wanted = type.toStdString();
    Json found;
    (void)QTest::qWaitFor(
        [&] {
            // Frames of other types are passed for good. After a, b, c, waiting for b leaves _read
            // at 2, and a later wait for a no longer finds the first frame.
            while (_read < frames.size()) {
                const Json &frame = frames[_read++];
                if (frame.is_object() && frame.value("type", std::string()) == wanted) {
                    found = frame;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}
