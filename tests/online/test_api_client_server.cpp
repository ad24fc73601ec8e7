// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/errors.h"
#include "repo/online/api_client.h"
#include "server/test_server.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs ApiClient against an in-process server that can be told to fail, stall or expire tokens,
// and checks both the outcome as text and the requests the server recorded. Each test gets a new
// server and account from init(), and client() builds a client with that account's tokens and a
// callback that counts renewals in tokenCalls. QCoro tasks start when they are called, so a test
// can put several requests in flight before it waits for the first.
ApiClientOptions scaledOptions()
{
    ApiClientOptions options;
    options.tls = TestServer::clientSslConfiguration();
    // Short limits let the stall tests run into a real timeout within a fraction of a second.
    options.timeouts.json = 400ms;
    options.timeouts.raw = 400ms;
    options.timeouts.download = 400ms;
    options.timeouts.uploadBase = 2000ms;
    // With one more millisecond for each whole block of 102400 bytes, the 300 KiB upload below has
    // 2000 + 3 = 2003 ms.
    options.timeouts.uploadPerBlock = 1ms;
    options.timeouts.fileHead = 400ms;
    options.timeouts.fileGap = 300ms;
    return options;
}

// Gives the answer's JSON as text, or the exception's text if the task fails, so an unexpected
// error fails the check on the content instead of escaping from the test.
QString dumped(QCoro::Task<Json> task)
{
    // The task is passed as a parameter because parameters are moved into the coroutine's frame. A
    // capture would belong to the temporary lambda, which is gone before a suspended coroutine
    // resumes.
    return outcomeOf([](QCoro::Task<Json> t) -> QCoro::Task<QString> {
        co_return QString::fromUtf8(json::dump(co_await t));
    }(std::move(task)));
}

// The counter is reached through a pointer and has to outlive the task; the new tokens themselves
// are not looked at.
QCoro::Task<void> countCall(int *calls, Tokens)
{
    ++*calls;
    co_return;
}

} // namespace

// The REST client against the in-process server.
class TestApiClientServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    TestAccount alice;
    int tokenCalls = 0;

    std::unique_ptr<ApiClient> client(ApiClientOptions options = scaledOptions())
    {
        // The callback captures this, so the client must not outlive the test object. The tests
        // keep it as a local variable.
        return std::make_unique<ApiClient>(server->baseUrl(), std::move(options),
                                           Tokens{alice.accessToken, alice.refreshToken},
                                           [this](Tokens t) { return countCall(&tokenCalls, std::move(t)); });
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<TestServer>();
        alice = server->createAccount(QStringLiteral("alice"));
        // Qt Test runs all test functions on one object, so the count of the previous test would
        // carry over.
        tokenCalls = 0;
    }
    void cleanup() { server.reset(); }

    // The faults travel as int and are cast back in answers(). A 502 without JSON takes its code
    // from the status, and both kinds of stall end as the same timeout.
    void answers_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("error with code") << int(ServerFault::Status) << 409 << "ApiException(409, injected)";
        QTest::newRow("400 with code") << int(ServerFault::Status) << 400 << "ApiException(400, injected)";
        QTest::newRow("502 not JSON") << int(ServerFault::NonJson) << 502 << "ApiException(502, http_502)";
        QTest::newRow("stalled head") << int(ServerFault::StallHead) << 0 << "NetworkException(TimeoutException)";
        QTest::newRow("stalled body") << int(ServerFault::StallBody) << 0 << "NetworkException(TimeoutException)";
    }
    void answers()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        // Only one request is made to fail. If the client retried by itself, the second try would
        // get a normal answer, and both the outcome and the count of one would be wrong.
        server->failRequests("GET", QStringLiteral("/api/v1/me"), ServerFault(fault), 1, status);
        auto api = client();
        QCOMPARE(outcomeOf(api->get(QStringLiteral("/api/v1/me"))), outcome);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/me")).size(), 1);
    }

    void objectAnswerAndBearer()
    {
        auto api = client();
        const QString me = dumped(api->get(QStringLiteral("/api/v1/me")));
        QVERIFY2(me.contains(QStringLiteral("\"username\":\"alice\"")), qPrintable(me));
        // value(0) yields an empty record when nothing was recorded, so the comparison fails
        // instead of reading past the list.
        const RecordedRequest sent = server->requestsTo("GET", QStringLiteral("/api/v1/me")).value(0);
        QCOMPARE(sent.authorization, alice.bearer());
    }

    // Requests that meet an expired token together must share one refresh, and each is then
    // repeated once with the new token.
    void refreshOnceForConcurrent401s()
    {
        auto api = client();
        server->expireAccessTokens();
        server->clearRequests();
        // All three are started before any is waited for. Waiting for each in turn would let the
        // first renew the token alone, and nothing would be shared.
        auto a = api->get(QStringLiteral("/api/v1/me"));
        auto b = api->get(QStringLiteral("/api/v1/devices"));
        auto c = api->get(QStringLiteral("/api/v1/me"));
        QVERIFY(dumped(std::move(a)).contains(QStringLiteral("alice")));
        QVERIFY(dumped(std::move(b)).startsWith(u'{'));
        QVERIFY(dumped(std::move(c)).contains(QStringLiteral("alice")));
        const auto refreshes = server->requestsTo("POST", QStringLiteral("/api/v1/auth/refresh"));
        QCOMPARE(refreshes.size(), 1);
        // The refresh identifies itself by the refresh token in its body, not by the expired
        // access token.
        QVERIFY(refreshes[0].authorization.isEmpty());
        QCOMPARE(refreshes[0].body, QByteArray("{\"refresh_token\":\"") + alice.refreshToken.toUtf8() + "\"}");
        // Two calls to this path, each sent once with the old token and once with the new one,
        // make four; the single call to devices makes two.
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/me")).size(), 4);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/devices")).size(), 2);
        // The callback runs once for the refresh, not once for each request that waited for it.
        QCOMPARE(tokenCalls, 1);
        QVERIFY(api->tokens() && api->tokens()->access != alice.accessToken);
        // Later requests go with the new token, without another refresh.
        QVERIFY(dumped(api->get(QStringLiteral("/api/v1/me"))).contains(QStringLiteral("alice")));
        QCOMPARE(server->requestsTo("POST", QStringLiteral("/api/v1/auth/refresh")).size(), 1);
    }

    // A refusal by the server ends the session, unlike a refresh that times out: the tokens are
    // dropped and the callback is not told of a new pair.
    void refusedRefreshDropsTheSession()
    {
        auto api = client();
        server->expireAccessTokens();
        server->setRefreshMode(RefreshMode::Refuse);
        // The caller gets the error of the refresh, not the 401 that led to it.
        QCOMPARE(outcomeOf(api->get(QStringLiteral("/api/v1/me"))),
                 QStringLiteral("ApiException(401, invalid_refresh_token)"));
        QCOMPARE(server->requestsTo("POST", QStringLiteral("/api/v1/auth/refresh")).size(), 1);
        QVERIFY(!api->tokens());
        QCOMPARE(tokenCalls, 0);
        // Starting from an empty record, the check below proves that the next call is refused
        // locally.
        server->clearRequests();
        QCOMPARE(outcomeOf(api->get(QStringLiteral("/api/v1/me"))), QStringLiteral("ApiException(401, no_session)"));
        QVERIFY(server->requests().isEmpty());
    }

    // Both requests depend on the same unanswered refresh, so each of them has to end with its
    // timeout; neither may be left waiting.
    void stalledRefreshTimesOutForEveryWaiter()
    {
        auto api = client();
        server->expireAccessTokens();
        server->setRefreshMode(RefreshMode::Stall);
        auto a = api->get(QStringLiteral("/api/v1/me"));
        auto b = api->get(QStringLiteral("/api/v1/devices"));
        QCOMPARE(outcomeOf(std::move(a)), QStringLiteral("NetworkException(TimeoutException)"));
        QCOMPARE(outcomeOf(std::move(b)), QStringLiteral("NetworkException(TimeoutException)"));
        // A transport failure keeps the pair for a later try.
        QVERIFY(api->tokens());
    }

    void secondUnauthorizedDoesNotLoop()
    {
        auto api = client();
        // Two faults cover the first try and its repeat after the refresh. A client that went on
        // would get a normal answer at the third try and miss the expected error.
        server->failRequests("GET", QStringLiteral("/api/v1/me"), ServerFault::Status, 2, 401);
        QCOMPARE(outcomeOf(api->get(QStringLiteral("/api/v1/me"))), QStringLiteral("ApiException(401, injected)"));
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/me")).size(), 2);
        QCOMPARE(server->requestsTo("POST", QStringLiteral("/api/v1/auth/refresh")).size(), 1);
    }

    void closeAbortsRequestsInFlight()
    {
        auto api = client();
        server->failRequests("GET", QStringLiteral("/api/v1/me"), ServerFault::StallHead);
        auto pending = api->get(QStringLiteral("/api/v1/me"));
        // Waits until the server has the request, so that close() meets one in flight and not one
        // still being connected.
        QTRY_COMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/me")).size(), 1);
        api->close();
        QCOMPARE(outcomeOf(std::move(pending)), QStringLiteral("NetworkException(ClientException)"));
        // A closed client stays closed: a new call fails in the same way as the aborted one.
        QCOMPARE(outcomeOf(api->get(QStringLiteral("/api/v1/me"))), QStringLiteral("NetworkException(ClientException)"));
        // Destroying the client ends what is in flight the same way.
        auto other = client();
        server->failRequests("GET", QStringLiteral("/api/v1/devices"), ServerFault::StallHead);
        // This task outlives its client, so it must be completed with an error when the client is
        // destroyed, without touching the client afterwards.
        auto orphan = other->get(QStringLiteral("/api/v1/devices"));
        QTRY_COMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/devices")).size(), 1);
        other.reset();
        QCOMPARE(outcomeOf(std::move(orphan)), QStringLiteral("NetworkException(ClientException)"));
    }

    void untrustedCertificateFails()
    {
        ApiClientOptions options = scaledOptions();
        // The default configuration does not trust the test server's certificate. The handshake
        // fails before any HTTP is sent, which is why no request is recorded.
        options.tls = QSslConfiguration::defaultConfiguration();
        auto api = client(options);
        QCOMPARE(outcomeOf(api->get(QStringLiteral("/api/v1/me"))), QStringLiteral("NetworkException(HandshakeException)"));
        QVERIFY(server->requests().isEmpty());
    }

    void refusedConnectionIsASocketError()
    {
        // The address is copied first, as the server that knows it is destroyed next and leaves
        // nothing listening there.
        const QString address = server->baseUrl();
        server.reset();
        // The tokens only have to be present; without them the call would end as no_session before
        // it tried to connect.
        ApiClient api(address, scaledOptions(), Tokens{QStringLiteral("a"), QStringLiteral("r")});
        QCOMPARE(outcomeOf(api.get(QStringLiteral("/api/v1/me"))), QStringLiteral("NetworkException(SocketException)"));
        server = std::make_unique<TestServer>();
    }

    void uploadAndDownloadFile()
    {
        const QString chatId = server->createSavedChat(alice);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        QByteArray bytes(300 * 1024, '\0');
        // Since 7 is odd, i * 7 runs through all 256 byte values, zero and line ends included, so
        // any text conversion on the way would show.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        {
            // The file is closed at the end of this block, which writes out its buffer before the
            // upload reads it.
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        auto api = client();
        server->expireAccessTokens(); // the retry after the refresh reads the file again
        QList<QPair<qint64, qint64>> sent;
        const QString answer = dumped(api->uploadFile({{QStringLiteral("chat_id"), chatId}, {QStringLiteral("name"), QStringLiteral("a b+c.bin")}},
                                                      source, QStringLiteral("application/octet-stream"),
                                                      [&sent](qint64 done, qint64 total) { sent.append({done, total}); }));
        const Json uploaded = json::parse(answer.toUtf8());
        QVERIFY2(uploaded.contains("id"), qPrintable(answer));
        const auto posts = server->requestsTo("POST", QStringLiteral("/api/v1/files"));
        // The first post got the 401 and the second is the repeat. Its complete body shows that
        // the file was read from the start again.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[1].body, bytes);
        // The name holds both a space and a plus, which come back unchanged only if each is
        // encoded differently.
        QCOMPARE(posts[1].query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("a b+c.bin"));
        QVERIFY(!sent.isEmpty());
        // The refused first try may have reported progress too, so only the final report is
        // compared.
        QCOMPARE(sent.last(), (QPair<qint64, qint64>(bytes.size(), bytes.size())));

        const QString fileId = json::reqString(uploaded, "id");
        const QString target = dir.filePath(QStringLiteral("target.bin"));
        QList<qint64> received;
        std::optional<qint64> total;
        QCOMPARE(outcomeOf(api->downloadToFile(QStringLiteral("/api/v1/files/") + fileId, target,
                                               [&](qint64 done, std::optional<qint64> all) {
                                                   received.append(done);
                                                   total = all;
                                               })),
                 QStringLiteral("done"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(received.last(), qint64(bytes.size()));
        QCOMPARE(total, std::optional<qint64>(bytes.size()));

        // The variant that returns the bytes must give the same content as the one that writes a
        // file.
        QCOMPARE(QCoro::waitFor(api->download(QStringLiteral("/api/v1/files/") + fileId)), bytes);
    }

    void downloadFailures()
    {
        const QString chatId = server->createSavedChat(alice);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(200000, 'x'));
        }
        auto api = client();
        const Json uploaded = json::parse(dumped(api->uploadFile({{QStringLiteral("chat_id"), chatId}, {QStringLiteral("name"), QStringLiteral("x")}},
                                                                 source, QStringLiteral("text/plain"))).toUtf8());
        const QString path = QStringLiteral("/api/v1/files/") + json::reqString(uploaded, "id");
        const QString target = dir.filePath(QStringLiteral("target.bin"));

        // A stall between chunks fails and leaves the part already written.
        server->failRequests("GET", path, ServerFault::StallBody);
        QCOMPARE(outcomeOf(api->downloadToFile(path, target)), QStringLiteral("NetworkException(TimeoutException)"));
        QVERIFY(QFileInfo::exists(target));
        // More than nothing but less than the full 200000 bytes: some data arrived before the
        // stall.
        QVERIFY(QFileInfo(target).size() > 0 && QFileInfo(target).size() < 200000);

        server->failRequests("GET", path, ServerFault::Status, 1, 403);
        QCOMPARE(outcomeOf(api->downloadToFile(path, target)), QStringLiteral("ApiException(403, injected)"));
        QCOMPARE(outcomeOf(api->downloadToFile(QStringLiteral("/api/v1/files/nope"), target)),
                 QStringLiteral("ApiException(404, not_found)"));
        // The parent folder does not exist, so the target cannot be opened. That is reported as a
        // wrong argument, not as a network error.
        QCOMPARE(outcomeOf(api->downloadToFile(path, dir.filePath(QStringLiteral("no/such/dir/f")))),
                 QStringLiteral("Invalid argument: download destination not writable"));
    }
};

VARNEL_TEST(TestApiClientServer)
#include "test_api_client_server.moc"
