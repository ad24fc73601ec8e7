// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/api_client.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/shared_task.h"
#include "repo/online/reply_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

namespace {

// Sends HTTP requests to one server and turns the answers into JSON, bytes or exceptions. The
// public calls prepare a builder and pass it to _send, which adds the access token and lets
// _exchange do a single round trip. On a first 401 _send waits for a token refresh and sends once
// more. All requests share the one token pair. The client may be destroyed while a request is
// suspended, so coroutines that need members after a wait keep a weak pointer to _alive and test
// it first.
NetworkException closedError()
{
    return NetworkException(QStringLiteral("ClientException"), QStringLiteral("client closed"));
}

} // namespace


// While there is no token pair, only postPublic gets as far as the network; the other calls fail
// in _send with no_session.
ApiClient::ApiClient(QString baseUrl, ApiClientOptions options, std::optional<Tokens> tokens, TokenHook onTokens)
    : _baseUrl(std::move(baseUrl)),
      _options(std::move(options)),
      _client(std::make_unique<QNetworkAccessManager>()),
      _tokens(std::move(tokens)),
      _onTokens(std::move(onTokens))
{
    // uri() simply appends the path, which brings its own slash: "host/" and "/api/v1/files" would
    // otherwise give "host//api/v1/files".
    while (_baseUrl.endsWith(u'/'))
        _baseUrl.chop(1);
    // A bearer token must never follow a redirect to another address.
    _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// abort() emits finished straight away, so suspended requests can resume inside this destructor.
// They find their weak pointer expired and throw closedError.
ApiClient::~ApiClient()
{
    // Requests resumed by the aborts below must not touch the client any more.
    _alive.reset();
    close();
}

// Final: _closed is never cleared here, and _start refuses from then on. The flag is set before
// the aborts so that a request resumed by one of them cannot start another.
void ApiClient::close()
{
    _closed = true;
    // A suspended request resumes only on finished: abort, never delete, what is in flight.
    const auto replies = _inFlight;
    // Walks a copy, because an aborted request can resume within abort() and take itself out of
    // _inFlight through _finished, which would upset a loop over the original.
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void ApiClient::_checkOpen() const
{
    if (_closed)
        throw closedError();
}

QUrl ApiClient::uri(const QString &path, const Query &query) const
{
    QUrl url(_baseUrl + path);
    if (!query.isEmpty()) {
        QString encoded;
        for (const auto &[name, value] : query) {
            if (!encoded.isEmpty())
                encoded += u'&';
            // Name and value are encoded before they are joined, so the value a&b becomes a%26b
            // and is not split into two parameters.
            encoded += paths::urlQueryValue(name) + u'=' + paths::urlQueryValue(value);
        }
        // The string is already encoded. StrictMode takes it as it stands, where the default mode
        // would try to correct percent signs.
        url.setQuery(encoded, QUrl::StrictMode);
    }
    return url;
}

// Common base of every request. The cache is neither read nor filled, so an answer always comes
// from the server and is not left behind in a cache.
QNetworkRequest ApiClient::_request(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(_options.tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QNetworkReply *ApiClient::_start(Outgoing &out)
{
    _checkOpen();
    QNetworkReply *reply = out.device
        ? _client->sendCustomRequest(out.request, out.verb, out.device.get())
        : _client->sendCustomRequest(out.request, out.verb, out.body);
    // The reply reads from the device until the upload ends. As a child of the reply it lives just
    // as long and is deleted with it.
    if (out.device)
        out.device.release()->setParent(reply);
    _inFlight.insert(reply);
    return reply;
}

// deleteLater and not delete: this runs while the reply's finished signal is being handled, and
// _exchange still reads status and body from the reply after the call.
void ApiClient::_finished(QNetworkReply *reply)
{
    _inFlight.erase(reply);
    reply->deleteLater();
}

// Makes one round trip. An HTTP error status comes back as an ordinary Answer for _send to judge;
// only a reply without an HTTP answer throws here. The shared pointer keeps the request alive in
// the coroutine during the wait.
QCoro::Task<ApiClient::Answer> ApiClient::_exchange(std::shared_ptr<Outgoing> out, Limits limits,
                                                    UploadProgress progress)
{
    const std::weak_ptr<bool> alive = _alive;
    QNetworkReply *reply = _start(*out);
    ReplyWatch watch(reply, limits.head, limits.body);
    // Stands as receiver of the progress connection. As a local it ends the connection together
    // with this coroutine, so the lambda cannot reach a progress hook that is gone.
    QObject context;
    if (progress) {
        // Taken from the header that uploadFile sets; without one the total is 0.
        const qint64 total = out->request.header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // Qt ends an upload with a (0, 0) report; the hook sees only the running count.
        QObject::connect(reply, &QNetworkReply::uploadProgress, &context,
                         [&progress, total, reported = qint64(0)](qint64 sent, qint64) mutable {
                             // Reports of 0, 500, 500, 1000 and 0 reach the hook as 500 and 1000.
                             if (sent <= reported)
                                 return;
                             reported = sent;
                             progress(sent, total);
                         });
    }
    co_await reply;
    // Must come before _finished, which changes _inFlight, a member of a client that may no longer
    // exist.
    if (alive.expired())
        throw closedError();
    _finished(reply);
    if (!isHttpAnswer(*reply))
        throw transportError(*reply, watch.timedOut());
    co_return Answer{httpStatus(*reply), reply->readAll()};
}

// Runs at most two attempts. A 401 on the first authorised one leads to a refresh and a second
// pass; a second 401 falls through and is thrown like any other status from 400 up. Calls without
// auth never retry.
QCoro::Task<ApiClient::Answer> ApiClient::_send(Builder build, bool auth, Limits limits, UploadProgress progress)
{
    const std::weak_ptr<bool> alive = _alive;
    for (int attempt = 0;; ++attempt) {
        // Built anew for every attempt: a request and its body device are never sent twice.
        auto out = std::make_shared<Outgoing>(build());
        QString usedAccess;
        if (auth) {
            if (!_tokens)
                throw ApiException(401, QStringLiteral("no_session"));
            // Remembered because _tokens can change during the wait. _awaitRefresh compares it
            // with the current token to see whether a refresh is still needed.
            usedAccess = _tokens->access;
            out->request.setRawHeader("Authorization", "Bearer " + usedAccess.toUtf8());
        }
        Answer answer = co_await _exchange(out, limits, progress);
        if (alive.expired())
            throw closedError();
        if (answer.status == 401 && auth && attempt == 0) {
            co_await _awaitRefresh(usedAccess);
            if (alive.expired())
                throw closedError();
            continue;
        }
        if (answer.status < 400)
            co_return answer;
        throw errorFromAnswer(answer.status, answer.body);
    }
}

// Gives callers an object in every case: an empty body becomes {}, and the array [1,2] becomes
// {"data":[1,2]}.
Json ApiClient::decodeAnswer(const QByteArray &body)
{
    if (body.isEmpty())
        return Json::object();
    Json value = json::parse(body);
    if (value.is_object())
        return value;
    Json wrapped = Json::object();
    wrapped["data"] = std::move(value);
    return wrapped;
}

QCoro::Task<Json> ApiClient::_json(QByteArray method, QString path, bool auth, std::optional<Json> body, Query query)
{
    // Captures its arguments by copy, since it runs a second time when the first attempt ends in a
    // 401.
    Builder build = [this, method, path, body, query]() {
        Outgoing out;
        out.request = _request(uri(path, query));
        out.verb = method;
        // Without a body no content type is set either, as there is nothing to describe.
        if (body) {
            out.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            out.body = json::dump(*body);
        }
        return out;
    };
    const Answer answer = co_await _send(std::move(build), auth, {_options.timeouts.json, _options.timeouts.json});
    co_return decodeAnswer(answer.body);
}

// Keeps the HTTP status even when the body is not the expected JSON: an HTML page sent with status
// 502 gives the code http_502. An error object that lacks a code gives "error".
ApiException ApiClient::errorFromAnswer(int status, const QByteArray &body)
{
    try {
        const Json parsed = json::parse(body);
        const Json &error = json::reqObject(parsed, "error");
        const std::optional<QString> code = json::optString(error, "code");
        const Json &details = json::member(error, "details");
        if (!details.is_null() && !details.is_object())
            throw JsonTypeError(QStringLiteral("details"));
        return ApiException(status, code.value_or(QStringLiteral("error")), details);
    } catch (const VarnelError &) {
        return ApiException(status, QStringLiteral("http_") + QString::number(status));
    } catch (const nlohmann::json::exception &) {
        return ApiException(status, QStringLiteral("http_") + QString::number(status));
    }
}

QCoro::Task<Json> ApiClient::get(QString path, Query query)
{
    return _json("GET", std::move(path), true, std::nullopt, std::move(query));
}

QCoro::Task<Json> ApiClient::del(QString path, Query query)
{
    return _json("DELETE", std::move(path), true, std::nullopt, std::move(query));
}

QCoro::Task<Json> ApiClient::post(QString path, std::optional<Json> body)
{
    return _json("POST", std::move(path), true, std::move(body), {});
}

QCoro::Task<Json> ApiClient::put(QString path, std::optional<Json> body)
{
    return _json("PUT", std::move(path), true, std::move(body), {});
}

QCoro::Task<Json> ApiClient::patch(QString path, Json body)
{
    return _json("PATCH", std::move(path), true, std::move(body), {});
}

// Carries no access token, so a 401 goes straight to the caller and starts no refresh.
QCoro::Task<Json> ApiClient::postPublic(QString path, Json body)
{
    return _json("POST", std::move(path), false, std::move(body), {});
}

// Returns the body undecoded and holds all of it in memory. One limit serves for both the head and
// the body.
QCoro::Task<QByteArray> ApiClient::download(QString path)
{
    Builder build = [this, path]() {
        Outgoing out;
        out.request = _request(uri(path));
        out.verb = "GET";
        return out;
    };
    const auto limit = _options.timeouts.download;
    Answer answer = co_await _send(std::move(build), true, {limit, limit});
    co_return std::move(answer.body);
}

// Serves the avatar address alone, always as a PUT. QByteArray shares its data, so neither the
// capture nor a second attempt duplicates the bytes.
QCoro::Task<Json> ApiClient::sendBytes(QByteArray bytes, QString contentType)
{
    Builder build = [this, bytes, contentType]() {
        Outgoing out;
        out.request = _request(uri(QStringLiteral("/api/v1/me/avatar")));
        out.request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        out.verb = "PUT";
        out.body = bytes;
        return out;
    };
    const auto limit = _options.timeouts.raw;
    const Answer answer = co_await _send(std::move(build), true, {limit, limit});
    co_return decodeAnswer(answer.body);
}

QCoro::Task<Json> ApiClient::uploadFile(Query query, QString filePath, QString mimeType, UploadProgress progress)
{
    const QFileInfo info(filePath);
    if (!info.isFile())
        throw ArgumentError(QStringLiteral("upload file not found"));
    // Measured once, so that the length header, the progress total and the time limit agree.
    const qint64 length = info.size();
    Builder build = [this, query, filePath, mimeType, length]() {
        // Opened inside the builder so that a retry reads from the first byte again. The first
        // device has been read already and belongs to the first reply.
        auto file = std::make_unique<QFile>(filePath);
        if (!file->open(QIODevice::ReadOnly))
            throw ArgumentError(QStringLiteral("upload file not readable"));
        Outgoing out;
        out.request = _request(uri(QStringLiteral("/api/v1/files"), query));
        out.request.setHeader(QNetworkRequest::ContentTypeHeader, mimeType);
        out.request.setHeader(QNetworkRequest::ContentLengthHeader, length);
        out.verb = "POST";
        out.device = std::move(file);
        return out;
    };
    const auto limit = _options.timeouts.upload(length);
    const Answer answer = co_await _send(std::move(build), true, {limit, limit}, std::move(progress));
    co_return decodeAnswer(answer.body);
}

// Suppose two requests sent with token A both get a 401 and the first one refreshes to B. If the
// second answer arrives after that, A differs from the current B, and it is sent again without
// another refresh.
QCoro::Task<void> ApiClient::_awaitRefresh(QString usedAccess)
{
    // The pair can vanish while a request waits, when the refresh of another request was refused.
    if (!_tokens)
        throw ApiException(401, QStringLiteral("no_session"));
    // Sent with a token that a finished refresh already replaced: just send again.
    if (_tokens->access != usedAccess)
        co_return;
    const auto refresh = [this]() { return _doRefresh(); };
    // There is one token pair and so one fixed key, under which waiting requests can share a
    // refresh.
    co_await _refresh.run(0, refresh);
}

// Trades the refresh token for a new pair. Only a 401 drops the old pair; other failures, such as
// a timeout, leave it in place for a later try.
QCoro::Task<void> ApiClient::_doRefresh()
{
    const std::weak_ptr<bool> alive = _alive;
    if (!_tokens)
        throw ApiException(401, QStringLiteral("no_session"));
    Json body = Json::object();
    body["refresh_token"] = json::fromQString(_tokens->refresh);
    Json answer;
    try {
        // Sent without auth, so a 401 here surfaces as an exception and does not start a refresh
        // from within a refresh.
        answer = co_await _json("POST", QStringLiteral("/api/v1/auth/refresh"), false, std::move(body), {});
    } catch (const ApiException &e) {
        // Refused: the pair is dead, and every later request fails at once without traffic.
        if (e.status() == 401 && !alive.expired())
            _tokens.reset();
        throw;
    }
    if (alive.expired())
        throw closedError();
    // Both tokens are required. If one is missing this throws, and the old pair stays as it was.
    Tokens fresh{json::reqString(answer, "access_token"), json::reqString(answer, "refresh_token")};
    // Stored before the hook is awaited, so new requests can already use the pair. Those waiting
    // for this refresh go on only when the hook has finished.
    _tokens = fresh;
    if (_onTokens)
        co_await _onTokens(std::move(fresh));
}
