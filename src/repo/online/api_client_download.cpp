// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/api_client.h"

#include "core/errors.h"
#include "repo/online/reply_watch.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

namespace {

// Where the body of one download attempt goes, decided once its status is known.
struct FileSink
{
    // An attempt leaves undecided at most once and then keeps its mode: discard for a 401 that
    // will be retried, collect for an error body that errorFromAnswer reads later, file for every
    // status below 400.
    enum class Mode { undecided, discard, collect, file };

    QString destination;
    ApiClient::DownloadProgress progress;
    bool mayRefresh = false;
    Mode mode = Mode::undecided;
    QFile file;
    QByteArray collected;
    qint64 written = 0;
    std::optional<qint64> total;
    // Failures inside the signal handlers are parked here, since an exception must not travel
    // through Qt's signal delivery; the coroutine rethrows it after the wait.
    std::exception_ptr failure;

    // Runs on metaDataChanged and again from each take(), so the guard on mode matters: a second
    // pass would reopen the file with Truncate and lose the bytes already written.
    void decide(QNetworkReply &reply)
    {
        if (mode != Mode::undecided)
            return;
        const int status = httpStatus(reply);
        if (status == 0)
            return;
        // On the second attempt mayRefresh is false, so another 401 is collected and reported like
        // any other error answer.
        if (status == 401 && mayRefresh) {
            mode = Mode::discard;
        } else if (status >= 400) {
            mode = Mode::collect;
        } else {
            mode = Mode::file;
            const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                total = length.toLongLong();
            // The destination is opened only for a status below 400, so an error answer or an
            // expired token leaves an existing file untouched.
            file.setFileName(destination);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(reply, ArgumentError(QStringLiteral("download destination not writable")));
        }
    }

    void take(QNetworkReply &reply)
    {
        decide(reply);
        const QByteArray chunk = reply.readAll();
        switch (mode) {
        case Mode::undecided:
        case Mode::discard:
            break;
        case Mode::collect:
            collected += chunk;
            break;
        case Mode::file:
            // Chunks that still arrive after a failure are dropped, and an empty read reports no
            // progress.
            if (failure || chunk.isEmpty())
                break;
            if (file.write(chunk) != chunk.size()) {
                fail(reply, StateError(QStringLiteral("download write failed")));
                break;
            }
            // Progress carries the running sum: chunks of 4096 and 1000 bytes report 4096, then
            // 5096.
            written += chunk.size();
            if (progress)
                progress(written, total);
            break;
        }
    }

    template<typename E>
    void fail(QNetworkReply &reply, E error)
    {
        // The cause is stored before abort(), because abort() also emits finished() and the
        // waiting coroutine must find it.
        failure = std::make_exception_ptr(std::move(error));
        reply.abort();
    }
};

} // namespace

QCoro::Task<void> ApiClient::downloadToFile(QString path, QString destination, DownloadProgress progress)
{
    const std::weak_ptr<bool> alive = _alive;
    // At most two rounds: a 401 in the first leads to a token refresh and a retry, a 401 in the
    // second is thrown.
    for (int attempt = 0;; ++attempt) {
        if (!_tokens)
            throw ApiException(401, QStringLiteral("no_session"));
        const QString usedAccess = _tokens->access;
        Outgoing out;
        out.request = _request(uri(path));
        out.request.setRawHeader("Authorization", "Bearer " + usedAccess.toUtf8());
        out.verb = "GET";
        QNetworkReply *reply = _start(out);

        // Each attempt gets its own sink. It is declared before context, so context is destroyed
        // first and its connections are gone before the sink they refer to.
        FileSink sink;
        sink.destination = destination;
        sink.progress = progress;
        sink.mayRefresh = attempt == 0;
        ReplyWatch watch(reply, _options.timeouts.fileHead, _options.timeouts.fileGap,
                         ReplyWatch::BodyLimit::betweenChunks);
        QObject context;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&sink, reply] { sink.decide(*reply); });
        QObject::connect(reply, &QNetworkReply::readyRead, &context, [&sink, reply] { sink.take(*reply); });
        co_await reply;
        if (alive.expired())
            throw NetworkException(QStringLiteral("ClientException"), QStringLiteral("client closed"));
        _finished(reply);
        // This comes before the transport check: the abort made by fail() would otherwise hide the
        // real cause behind a network error.
        if (sink.failure)
            std::rethrow_exception(sink.failure);
        if (!isHttpAnswer(*reply))
            throw transportError(*reply, watch.timedOut());
        // Picks up bytes left after the last readyRead. For an answer with no body it also makes
        // sure the mode is decided, so an empty download still creates its file.
        sink.take(*reply);
        if (sink.failure)
            std::rethrow_exception(sink.failure);
        const int status = httpStatus(*reply);
        if (status == 401 && attempt == 0) {
            co_await _awaitRefresh(usedAccess);
            if (alive.expired())
                throw NetworkException(QStringLiteral("ClientException"), QStringLiteral("client closed"));
            continue;
        }
        if (status >= 400)
            throw errorFromAnswer(status, sink.collected);
        co_return;
    }
}
