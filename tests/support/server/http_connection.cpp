// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http_connection.h"

#include "server/package_pump.h"

#include <QSslSocket>
#include <QUrl>

#include <limits>

namespace {

// Serves HTTP/1.1 requests on one TLS socket, one after another, as a state machine. onReadyRead()
// runs the reader of the current stage, the head and then a plain or chunked body, until one lacks
// bytes. dispatch() passes the finished request to the handler, and write() sends, holds back or
// breaks off the answer as its delivery asks. While the stage is Stalled nothing more is read;
// release() resumes after a held answer. A websocket upgrade leaves this machine, its socket
// handed on with the head unread.
constexpr qint64 maxHeadBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

HttpConnection::HttpConnection(QSslSocket *socket, Handler handler, UpgradeHandler upgrade, BodyLimit limit,
                               QObject *parent)
    : QObject(parent), _socket(socket), _handler(std::move(handler)), _upgrade(std::move(upgrade)),
      _limit(std::move(limit))
{
    socket->setParent(this);
    connect(socket, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that came in before the connect above raise no signal of their own; the queued call
    // fetches them once the constructor has returned.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::abort()
{
    if (_socket && _stage != Stage::Upgraded)
        _socket->abort();
}

void HttpConnection::release()
{
    if (!_held || !_socket)
        return;
    HttpResponse response = std::move(*_held);
    _held.reset();
    // Left at Held, write() would only park the answer again.
    response.delivery = Delivery::Normal;
    // Set before write(), which may return the stage to Stalled. Requests that arrived meanwhile
    // have already raised their signal, so onReadyRead() is called by hand below.
    _stage = Stage::Head;
    write(response);
    onReadyRead();
}

void HttpConnection::onReadyRead()
{
    while (_socket) {
        bool progressed = false;
        switch (_stage) {
        case Stage::Head: progressed = readHead(); break;
        case Stage::Body: progressed = readBody(); break;
        case Stage::Chunked: progressed = readChunked(); break;
        case Stage::Stalled:
        case Stage::Upgraded: return;
        }
        if (!progressed)
            return;
    }
}

bool HttpConnection::readHead()
{
    // Peek first: a websocket upgrade must stay unread for the websocket server.
    const QByteArray available = _socket->peek(std::min<qint64>(_socket->bytesAvailable(), maxHeadBytes));
    const qsizetype end = available.indexOf("\r\n\r\n");
    // An unfinished head stays in the socket and is searched again from its start when more
    // arrives. The blank line has to come within the first 64 KiB.
    if (end < 0) {
        if (available.size() >= maxHeadBytes)
            _socket->abort();
        return false;
    }
    const QList<QByteArray> lines = available.left(end).split('\n');
    HttpRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        _socket->abort();
        return false;
    }
    request.method = requestLine[0];
    request.rawTarget = requestLine[1];
    // The target holds only a path and query; the made-up scheme and host let QUrl split it.
    // "/a%20b?x=1" gives the path "/a b" and the query x=1.
    const QUrl target(QString::fromLatin1("https://host") + QString::fromLatin1(request.rawTarget));
    request.path = target.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    if (request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
        _stage = Stage::Upgraded;
        // From here on the socket's signals must not reach this object: it would read the
        // websocket's bytes as HTTP.
        disconnect(_socket, nullptr, this, nullptr);
        QSslSocket *socket = _socket;
        _socket = nullptr;
        _upgrade(socket, request);
        // The socket is still a child of this object, so the upgrade handler has to give it
        // another parent before the deferred delete runs.
        deleteLater();
        return false;
    }

    // Takes the head and the four bytes of its blank line; the body stays in the socket for the
    // next stage.
    _socket->read(end + 4);
    _closeAfterAnswer = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    _request = std::move(request);
    // Asked once the head is known, so the limit can differ by request.
    _keepLimit = _limit ? _limit(_request) : std::numeric_limits<qint64>::max();
    if (_request.header("Transfer-Encoding").toLower().contains("chunked")) {
        _stage = Stage::Chunked;
        _chunk = Chunk::Size;
        return true;
    }
    bool ok = true;
    const QByteArray length = _request.header("Content-Length");
    // No length means no body: with 0 remaining, readBody() goes straight to dispatch().
    _remaining = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || _remaining < 0) {
        _socket->abort();
        return false;
    }
    _stage = Stage::Body;
    return true;
}

// Bytes past the limit are counted but not stored; they must still be read, or the next head would
// start inside this body. With a limit of 10 and pieces of 6 and 8 bytes, body holds 10, bodySize
// is 14 and bodyTruncated is set.
void HttpConnection::keep(const QByteArray &data)
{
    _request.bodySize += data.size();
    const qint64 room = _keepLimit - _request.body.size();
    if (room >= data.size()) {
        _request.body += data;
    } else {
        if (room > 0)
            _request.body += data.left(room);
        _request.bodyTruncated = true;
    }
}

bool HttpConnection::readBody()
{
    if (_remaining > 0) {
        const QByteArray data = _socket->read(_remaining);
        if (data.isEmpty())
            return false;
        _remaining -= data.size();
        keep(data);
        if (_remaining > 0)
            return false;
    }
    dispatch();
    return true;
}

// Each call takes one step and the loop in onReadyRead() repeats it. For
// "5\r\nhello\r\n0\r\n\r\n", Size reads 5, Data takes "hello", DataEnd drops the line break, Size
// reads 0 and Trailer dispatches at the empty line.
bool HttpConnection::readChunked()
{
    switch (_chunk) {
    case Chunk::Size: {
        if (!_socket->canReadLine())
            return false;
        const QByteArray line = _socket->readLine().trimmed();
        bool ok = false;
        // Chunk sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=y" gives
        // 26.
        _remaining = line.split(';').value(0).toLongLong(&ok, 16);
        if (!ok || _remaining < 0) {
            _socket->abort();
            return false;
        }
        _chunk = _remaining == 0 ? Chunk::Trailer : Chunk::Data;
        return true;
    }
    case Chunk::Data: {
        const QByteArray data = _socket->read(_remaining);
        if (data.isEmpty())
            return false;
        _remaining -= data.size();
        keep(data);
        if (_remaining == 0)
            _chunk = Chunk::DataEnd;
        return true;
    }
    case Chunk::DataEnd:
    case Chunk::Trailer: {
        if (!_socket->canReadLine())
            return false;
        const QByteArray line = _socket->readLine().trimmed();
        if (_chunk == Chunk::DataEnd) {
            _chunk = Chunk::Size;
            return true;
        }
        // Trailer fields are read and dropped until the empty line.
        if (line.isEmpty())
            dispatch();
        return true;
    }
    }
    return false;
}

void HttpConnection::dispatch()
{
    const HttpRequest request = std::move(_request);
    _request = {};
    // Reset before the answer is written, because write() overrides it with Stalled when no
    // further request may be read.
    _stage = Stage::Head;
    const QPointer<HttpConnection> alive(this);
    const HttpResponse response = _handler(request);
    if (!alive || !_socket)
        return;
    write(response);
}

void HttpConnection::writeStreamed(QByteArray head, const std::shared_ptr<const PackageServing> &serving)
{
    // Without a length the client can tell the end of the body only by the connection closing.
    if (serving->sendLength)
        head += "Content-Length: " + QByteArray::number(serving->size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    _stage = Stage::Stalled;
    _socket->write(head);
    new PackagePump(_socket, serving, this);
}

void HttpConnection::write(const HttpResponse &response)
{
    if (response.delivery == Delivery::Drop) {
        _stage = Stage::Stalled;
        _socket->abort();
        return;
    }
    if (response.delivery == Delivery::StallHead) {
        _stage = Stage::Stalled;
        return;
    }
    if (response.delivery == Delivery::Held) {
        _stage = Stage::Stalled;
        // One slot is enough: no other request is read until release() has sent this answer.
        _held = response;
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.streamed) {
        writeStreamed(head, response.streamed);
        return;
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    _socket->write(head);
    // The head has promised the full length: with a body of 100 bytes and stallAfterBytes at 40,
    // the client goes on waiting for 60.
    if (response.delivery == Delivery::StallBody) {
        _stage = Stage::Stalled;
        _socket->write(response.body.left(response.stallAfterBytes));
        return;
    }
    _socket->write(response.body);
    // Unlike abort(), this lets the bytes already written go out before the socket closes.
    if (_closeAfterAnswer)
        _socket->disconnectFromHost();
}
