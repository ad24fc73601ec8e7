// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/http_message.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

// One client connection speaking HTTP/1.1 with keep-alive. Requests are read one at a time:
// the next is parsed only after the previous one was answered. A websocket upgrade request is
// left unread in the socket and handed over, so that the websocket server reads the handshake.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    using UpgradeHandler = std::function<void(QSslSocket *, const HttpRequest &)>;
    // How many body bytes to keep for a request head; the rest is counted and dropped.
    using BodyLimit = std::function<qint64(const HttpRequest &)>;

    HttpConnection(QSslSocket *socket, Handler handler, UpgradeHandler upgrade, BodyLimit limit,
                   QObject *parent = nullptr);
    ~HttpConnection() override;

    // Closes the socket at once (used when the server stops).
    void abort();
    // Writes a held answer, if there is one, and goes on reading.
    void release();

private:
    void onReadyRead();
    bool readHead();
    bool readBody();
    bool readChunked();
    void keep(const QByteArray &data);
    void dispatch();
    void write(const HttpResponse &response);
    void writeStreamed(QByteArray head, const std::shared_ptr<const PackageServing> &serving);

    enum class Stage { Head, Body, Chunked, Stalled, Upgraded };

    QPointer<QSslSocket> _socket;
    Handler _handler;
    UpgradeHandler _upgrade;
    BodyLimit _limit;
    Stage _stage = Stage::Head;
    HttpRequest _request;
    qint64 _remaining = 0; // body bytes still to read (Content-Length), or of the current chunk
    qint64 _keepLimit = 0;
    bool _closeAfterAnswer = false;
    std::optional<HttpResponse> _held;
    enum class Chunk { Size, Data, DataEnd, Trailer } _chunk = Chunk::Size;
};
