// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"
#include "core/json.h"
#include "core/shared_task.h"
#include "repo/online/tokens.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QNetworkAccessManager;
class QNetworkReply;

// Every limit of the client; the defaults are the product's, tests scale them down.
struct ApiTimeouts
{
    std::chrono::milliseconds json{std::chrono::seconds(30)};
    std::chrono::milliseconds raw{std::chrono::seconds(120)};
    std::chrono::milliseconds download{std::chrono::seconds(600)};
    std::chrono::milliseconds uploadBase{std::chrono::seconds(120)};
    std::chrono::milliseconds uploadPerBlock{std::chrono::seconds(1)};
    std::chrono::milliseconds fileHead{std::chrono::seconds(30)};
    std::chrono::milliseconds fileGap{std::chrono::seconds(60)};

    static constexpr qint64 uploadBlock = 102400;
    // The base plus one step per whole block of the file.
    std::chrono::milliseconds upload(qint64 bytes) const { return uploadBase + uploadPerBlock * (bytes / uploadBlock); }
};

struct ApiClientOptions
{
    // Certificates are always verified; a caller that trusts a private CA passes it here.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    ApiTimeouts timeouts;
};

// The REST client of one server and, once signed in, one account.
class ApiClient
{
public:
    using Query = QList<QPair<QString, QString>>;
    using TokenHook = std::function<QCoro::Task<void>(Tokens)>;
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    using DownloadProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

    explicit ApiClient(QString baseUrl, ApiClientOptions options = {}, std::optional<Tokens> tokens = {},
                       TokenHook onTokens = {});
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    const QString &baseUrl() const { return _baseUrl; }
    const std::optional<Tokens> &tokens() const { return _tokens; }
    void setOnTokens(TokenHook hook) { _onTokens = std::move(hook); }

    QCoro::Task<Json> get(QString path, Query query = {});
    QCoro::Task<Json> del(QString path, Query query = {});
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> put(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> patch(QString path, Json body);
    // No bearer token and no renewal: sign-in, registration and the refresh itself.
    QCoro::Task<Json> postPublic(QString path, Json body);

    QCoro::Task<QByteArray> download(QString path);
    // The avatar upload: the only request with a raw body.
    QCoro::Task<Json> sendBytes(QByteArray bytes, QString contentType);
    QCoro::Task<Json> uploadFile(Query query, QString filePath, QString mimeType, UploadProgress progress = {});
    // A partly written destination stays on failure; the caller removes it.
    QCoro::Task<void> downloadToFile(QString path, QString destination, DownloadProgress progress = {});

    // The base address with the path appended; names and values of the query percent-encoded.
    QUrl uri(const QString &path, const Query &query = {}) const;
    // Aborts every request in flight; later requests fail with NetworkException.
    void close();

    // An answer body as a JSON object: {} when empty, a non-object value under "data".
    static Json decodeAnswer(const QByteArray &body);
    // The error of an answer of status 400 or above, read from {"error": {"code", "details"}}.
    static ApiException errorFromAnswer(int status, const QByteArray &body);

private:
    struct Outgoing
    {
        QNetworkRequest request;
        QByteArray verb;
        QByteArray body;
        // A streamed body, opened by the builder; it goes with the reply.
        std::unique_ptr<QIODevice> device;
    };
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    struct Limits
    {
        std::chrono::milliseconds head;
        std::chrono::milliseconds body;
    };
    using Builder = std::function<Outgoing()>;

    QCoro::Task<Answer> _send(Builder build, bool auth, Limits limits, UploadProgress progress = {});
    QCoro::Task<Answer> _exchange(std::shared_ptr<Outgoing> out, Limits limits, UploadProgress progress);
    QCoro::Task<Json> _json(QByteArray method, QString path, bool auth, std::optional<Json> body, Query query);
    QCoro::Task<void> _awaitRefresh(QString usedAccess);
    QCoro::Task<void> _doRefresh();

    QNetworkRequest _request(const QUrl &url) const;
    QNetworkReply *_start(Outgoing &out);
    void _finished(QNetworkReply *reply);
    void _checkOpen() const;

    QString _baseUrl;
    ApiClientOptions _options;
    std::unique_ptr<QNetworkAccessManager> _client;
    std::optional<Tokens> _tokens;
    TokenHook _onTokens;
    // The one refresh in progress (a single key); every request that met a 401 joins it.
    SingleFlight<int, void> _refresh;
    std::set<QNetworkReply *> _inFlight;
    bool _closed = false;
    // Checked after every suspension: the owner may destroy the client while a request waits.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
