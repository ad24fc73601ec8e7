// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/updater.h"

#include "core/crypto.h"
#include "core/errors.h"
#include "core/next_turn.h"
#include "repo/online/reply_watch.h"
#include "updates/update_folder.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <QCoro/QCoroNetworkReply>

#include <optional>

namespace {

constexpr qint64 kChunk = 64 * 1024;
// What Qt may hold of the body before we read it: memory stays flat whatever the package size.
constexpr qint64 kReadBuffer = 256 * 1024;

UpdateException downloadError(QString detail = {})
{
    return UpdateException(QStringLiteral("update_error_download"), std::move(detail));
}

// The body of the one package request, streamed into the file and the digest as it arrives.
struct PackageSink
{
    QFile file;
    crypto::Sha256Stream digest;
    Updater::Progress progress;
    DownloadCancel *cancel = nullptr;
    qint64 expected = 0;
    qint64 limit = 0;
    qint64 received = 0;
    bool headRead = false;
    bool accepted = false;
    std::optional<UpdateException> failure;

    // The first byte past the known size ends it: a lying server cannot fill the disk.
    qint64 bound() const { return expected > 0 ? expected : limit; }

    void readHead(QNetworkReply &reply)
    {
        const int status = httpStatus(reply);
        // A redirect's head is not the package's.
        if (headRead || status == 0 || (status >= 301 && status <= 308 && status != 304))
            return;
        headRead = true;
        if (status != 200)
            return;
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            expected = length.toLongLong();
        if (expected > limit)
            return stop(reply, downloadError());
        accepted = true;
    }

    void take(QNetworkReply &reply)
    {
        readHead(reply);
        while (!failure && reply.bytesAvailable() > 0) {
            const QByteArray chunk = reply.read(kChunk);
            if (!accepted)
                continue;
            if (cancel && cancel->cancelled())
                return stop(reply, UpdateException(QStringLiteral("update_cancelled"), QString()));
            if (received + chunk.size() > bound())
                return stop(reply, downloadError());
            if (file.write(chunk) != chunk.size())
                return stop(reply, downloadError(file.errorString()));
            digest.add(chunk);
            received += chunk.size();
            if (progress)
                progress(received, expected);
        }
    }

    void stop(QNetworkReply &reply, UpdateException error)
    {
        if (failure)
            return;
        failure = std::move(error);
        // Queued: an abort inside this call would finish the reply while its own signal or the
        // cancel button is still on the stack, and the take loop above would go on reading.
        QMetaObject::invokeMethod(&reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }
};

bool isDigest(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

QCoro::Task<QString> Updater::download(QUrl url, qint64 expectedSize, QString fileName, QString sha256,
                                       Progress progress, std::shared_ptr<DownloadCancel> cancel)
{
    const UpdaterEnvironment environment = _environment;
    const QString folder = downloadFolder();
    // Nothing is fetched that could never pass the check, or from anything but https.
    if (!isDigest(sha256))
        throw UpdateException(QStringLiteral("update_error_checksum"), QString());
    if (url.scheme() != u"https")
        throw downloadError(QStringLiteral("not an https address"));
    if (expectedSize > environment.unknownSizeLimit)
        throw downloadError();

    update_folder::recreate(folder);
    PackageSink sink;
    sink.file.setFileName(update_folder::target(folder, fileName));
    if (!sink.file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("cannot create the update file"));
    sink.file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    sink.progress = std::move(progress);
    sink.cancel = cancel.get();
    sink.expected = expectedSize;
    sink.limit = environment.unknownSizeLimit;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setSslConfiguration(environment.tls);
    // Each hop is looked at: the package never comes over plain http or from a file.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    reply->setReadBufferSize(kReadBuffer);
    ReplyWatch watch(reply, environment.headLimit, environment.gapLimit, ReplyWatch::BodyLimit::betweenChunks);
    QObject context;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&sink, reply] { sink.readHead(*reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, &context, [&sink, reply] { sink.take(*reply); });
    QObject::connect(reply, &QNetworkReply::redirected, &context, [&sink, reply](const QUrl &next) {
        if (next.scheme() == u"https")
            Q_EMIT reply->redirectAllowed();
        else
            sink.stop(*reply, downloadError(QStringLiteral("redirect to a non-https address")));
    });
    if (cancel) {
        cancel->setOnCancel([&sink, reply] {
            sink.stop(*reply, UpdateException(QStringLiteral("update_cancelled"), QString()));
        });
        if (cancel->cancelled())
            sink.stop(*reply, UpdateException(QStringLiteral("update_cancelled"), QString()));
    }
    co_await reply;
    if (cancel)
        cancel->setOnCancel({});
    // The reply may finish inside its own abort (ours, the watch's or the cancel's), and it is a
    // child of the manager above: ending the coroutine there would free it while abort() still
    // runs. The rest runs on a later turn, outside every frame of the reply.
    co_await nextTurn();
    if (!sink.failure && isHttpAnswer(*reply))
        sink.take(*reply);
    sink.file.close();
    const QByteArray digest = sink.digest.finish().toHex();
    const int status = httpStatus(*reply);
    const bool answered = isHttpAnswer(*reply);
    const QString transportDetail = reply->errorString();
    reply->deleteLater();

    if (sink.failure)
        throw *sink.failure;
    if (!answered)
        throw downloadError(watch.timedOut() ? QStringLiteral("no answer in time") : transportDetail);
    if (status != 200)
        throw downloadError(QStringLiteral("HTTP ") + QString::number(status));
    if (sink.expected > 0 && sink.expected != sink.received)
        throw downloadError();
    if (digest != sha256.toLower().toLatin1()) {
        // Nothing that failed the check stays where it could be started.
        sink.file.remove();
        throw UpdateException(QStringLiteral("update_error_checksum"), QString());
    }
    co_return sink.file.fileName();
}
