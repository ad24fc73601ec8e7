// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/reply_watch.h"

#include <QNetworkReply>

// Puts one single-shot timer on a network reply, aborts the reply when it runs out, and sorts
// finished replies into HTTP answers and transport failures. The timer starts with the head limit;
// the first metadata or data restarts it with the body limit, and in betweenChunks mode later
// chunks restart it again. The finish of the reply stops it. The timeout flag outlives the abort,
// so that transportError can be told why the reply ended.
ReplyWatch::ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds head, std::chrono::milliseconds body,
                       BodyLimit mode)
    : _reply(reply), _body(body), _mode(mode)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &ReplyWatch::expire);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::onHead);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::onChunk);
    connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
    if (!reply->isFinished())
        _timer.start(head);
}

void ReplyWatch::onHead()
{
    if (_headSeen)
        return;
    _headSeen = true;
    _timer.start(_body);
}

void ReplyWatch::onChunk()
{
    // Data also counts as the head. After the first call this returns early, so in whole mode
    // later chunks do not extend the body limit.
    onHead();
    if (_mode == BodyLimit::betweenChunks)
        _timer.start(_body);
}

void ReplyWatch::expire()
{
    if (!_reply || _reply->isFinished())
        return;
    // Set before abort(), which makes the reply emit finished: a handler of that signal must
    // already see timedOut() as true.
    _timedOut = true;
    _reply->abort();
}

bool isHttpAnswer(const QNetworkReply &reply)
{
    if (httpStatus(reply) == 0)
        return false;
    const int error = reply.error();
    // Qt flags 4xx and 5xx answers as content (2xx codes) and server (4xx codes) errors, and a
    // 400 answer as an invalid protocol operation; the answer itself is complete. Everything
    // else means the exchange broke off.
    return error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError
           || (error >= 201 && error <= 299) || (error >= 401 && error <= 499);
}

int httpStatus(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

NetworkException transportError(const QNetworkReply &reply, bool timedOut)
{
    const QString detail = reply.errorString();
    if (timedOut)
        return NetworkException(QStringLiteral("TimeoutException"), detail);
    const int error = reply.error();
    switch (reply.error()) {
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkException(QStringLiteral("HandshakeException"), detail);
    case QNetworkReply::TimeoutError:
        return NetworkException(QStringLiteral("TimeoutException"), detail);
    case QNetworkReply::OperationCanceledError:
        return NetworkException(QStringLiteral("ClientException"), detail);
    default:
        break;
    }
    // Connection errors are 1 to 99 and proxy errors 101 to 199. The switch has to come first, as
    // its timeout (4), cancel (5) and handshake (6) codes lie in the same range.
    if ((error >= 1 && error <= 99) || (error >= 101 && error <= 199))
        return NetworkException(QStringLiteral("SocketException"), detail);
    return NetworkException(QStringLiteral("ClientException"), detail);
}
