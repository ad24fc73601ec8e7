// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_client.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>

// Checks the switches that make the test server misbehave, and how it copes with broken input.
// Most tests set a rule with failRequests for a method, a path and a count, send requests through
// ServerClient until the rule is spent or cleared, and then send a plain one to see normal service
// return. Others cut the server off, compare its log of requests with what was sent, or write raw
// bytes to a TLS socket. The declaration here lets ServerFault be used as a column of test data.
Q_DECLARE_METATYPE(ServerFault)

class TestServerFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultThenNormal_data()
    {
        QTest::addColumn<ServerFault>("fault");
        QTest::addColumn<int>("status");       // asked of the switch
        QTest::addColumn<int>("seenStatus");   // 0: no answer
        QTest::addColumn<QByteArray>("seenBody");
        QTest::addColumn<int>("times"); // requests the client makes for one call
        QTest::newRow("5xx json") << ServerFault::Status << 503 << 503
                                  << QByteArray(R"({"error":{"code":"injected","details":{}}})") << 1;
        // No status is asked for, and the client still sees 502 with a body that isn't JSON.
        QTest::newRow("non-json 502") << ServerFault::NonJson << 0 << 502
                                      << QByteArray("<html><body>Bad Gateway</body></html>") << 1;
        QTest::newRow("stalled head") << ServerFault::StallHead << 0 << 0 << QByteArray() << 1;
        // The head with its 200 arrives before the body stalls. A client therefore can't take the
        // status alone as success and has to look at the error too.
        QTest::newRow("stalled body") << ServerFault::StallBody << 0 << 200 << QByteArray() << 1;
        // Qt sends a request up to three more times after a connection closed without an answer.
        QTest::newRow("dropped") << ServerFault::Drop << 0 << 0 << QByteArray() << 4;
    }
    void faultThenNormal()
    {
        QFETCH(ServerFault, fault);
        QFETCH(int, status);
        QFETCH(int, seenStatus);
        QFETCH(QByteArray, seenBody);
        QFETCH(int, times);
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        // The count has to cover every request made for one call. With less than 4 in the dropped
        // row, one of Qt's repeats would get a normal answer and the call would succeed.
        server.failRequests("GET", QStringLiteral("/api/v1/info"), fault, times, status);
        ServerClient client(server);
        // Short only for the stalls, which end by this timeout; Qt's repeats of a dropped
        // request must all fit in, even on a loaded machine.
        const bool stalls = fault == ServerFault::StallHead || fault == ServerFault::StallBody;
        const ServerReply faulted =
            client.send("GET", QStringLiteral("/api/v1/info"), nullptr, alice.bearer(), stalls ? 300 : 10000);
        QCOMPARE(faulted.status, seenStatus);
        QCOMPARE(server.requests().size(), times);
        // A stall or a drop leaves no full body to compare, so the network error is checked: the
        // client's own timeout shows as a cancelled operation, a drop as a connection closed by
        // the other side.
        if (fault == ServerFault::StallBody || fault == ServerFault::StallHead)
            QCOMPARE(faulted.error, QNetworkReply::OperationCanceledError);
        else if (fault == ServerFault::Drop)
            QCOMPARE(faulted.error, QNetworkReply::RemoteHostClosedError);
        else
            QCOMPARE(faulted.body, seenBody);
        // Spent after one request; other paths were never affected.
        const ServerReply next = client.send("GET", QStringLiteral("/api/v1/info"), nullptr, alice.bearer());
        QCOMPARE(next.status, 200);
        QCOMPARE(next.json["max_upload_bytes"].get<int64_t>(), 52428800);
    }

    void prefixAndCountedRules()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        // An empty method fits GET and PATCH alike, and both draw on the one count of 2. The
        // request for info does not match the path and uses nothing up, so the third request for
        // me is the first to pass.
        server.failRequests({}, QStringLiteral("/api/v1/me*"), ServerFault::Status, 2, 500);
        ServerClient client(server);
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer()).status, 500);
        QCOMPARE(client.send("PATCH", QStringLiteral("/api/v1/me"), Json{{"bio", "x"}}, alice.bearer()).status, 500);
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/info"), nullptr, alice.bearer()).status, 200);
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer()).status, 200);
        // A count of -1 never runs out; the rule holds until clearFaults.
        server.failRequests({}, QStringLiteral("/api/v1/info"), ServerFault::Status, -1, 429);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(client.send("GET", QStringLiteral("/api/v1/info"), nullptr, alice.bearer()).status, 429);
        server.clearFaults();
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/info"), nullptr, alice.bearer()).status, 200);
    }

    void unreachableRefusesThenComesBack()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        ServerClient client(server);
        // HTTP connections are commonly kept open for the next request. Having used one before the
        // switch shows that going unreachable also ends those, not just new connections.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer()).status, 200);
        SocketClient socket(server, alice.bearer());
        QVERIFY(socket.open());
        QSignalSpy closed(&socket.socket, &QWebSocket::disconnected);
        server.setUnreachable(true);
        // The signal may already have come during setUnreachable, and wait notices only later
        // ones, so the count is looked at first.
        QVERIFY(closed.count() > 0 || closed.wait(5000));
        const ServerReply refused = client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer());
        QCOMPARE(refused.status, 0);
        QCOMPARE(refused.error, QNetworkReply::ConnectionRefusedError);
        server.setUnreachable(false);
        // The old bearer and the same client still work, so the server comes back at the address
        // it had and with its accounts kept.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer()).status, 200);
    }

    void recordsExactlyWhatWasSent()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const QString chat = server.createSavedChat(alice);
        QVERIFY(server.requests().isEmpty()); // seeding is not recorded
        ServerClient client(server);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("50"));
        query.addQueryItem(QStringLiteral("before_seq"), QStringLiteral("7"));
        client.send("GET", QStringLiteral("/api/v1/chats/") + chat + QStringLiteral("/messages"), nullptr,
                    alice.bearer(), 10000, query);
        client.send("POST", QStringLiteral("/api/v1/chats/") + chat + QStringLiteral("/receipts"),
                    Json{{"read_seq", 0}, {"delivered_seq", 0}}, alice.bearer());

        // QCOMPARE leaves the test when it fails, so the indexes 0 and 1 below are not reached
        // with a shorter log.
        QCOMPARE(server.requests().size(), 2);
        const RecordedRequest &page = server.requests()[0];
        QCOMPARE(page.method, QByteArray("GET"));
        QCOMPARE(page.path, QStringLiteral("/api/v1/chats/") + chat + QStringLiteral("/messages"));
        QCOMPARE(page.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
        QCOMPARE(page.query.queryItemValue(QStringLiteral("before_seq")), QStringLiteral("7"));
        QVERIFY(page.json.is_null());
        QCOMPARE(page.authorization, alice.bearer());
        QCOMPARE(page.userId, alice.userId);
        const RecordedRequest &receipt = server.requests()[1];
        // The raw body is compared byte by byte, so the order of the keys and the lack of blanks
        // count here, while the parsed form is checked separately.
        QCOMPARE(receipt.body, QByteArray(R"({"read_seq":0,"delivered_seq":0})"));
        QCOMPARE(receipt.contentType, QByteArray("application/json"));
        QVERIFY(receipt.json == Json({{"read_seq", 0}, {"delivered_seq", 0}}));
        server.clearRequests();
        QVERIFY(server.requests().isEmpty());
    }

    void rawHttpInput_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answerStart"); // empty: the connection is closed without one
        const QByteArray body = R"({"username":"zoe","password":"pw","device_name":"d","platform":"windows"})";
        // The body is cut after 10 bytes. The first chunk announces its size in hex as a, the
        // second holds the other 63 bytes as 3f with an extension the server must skip, and the
        // chunk of size 0 ends the body. Connection: close is needed because the test waits for
        // the disconnect.
        QTest::newRow("chunked body")
            << QByteArray("POST /api/v1/auth/register HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                          "Connection: close\r\n\r\n")
                   + QByteArray::number(10, 16) + "\r\n" + body.left(10) + "\r\n"
                   + QByteArray::number(body.size() - 10, 16) + ";ext=1\r\n" + body.mid(10) + "\r\n0\r\n\r\n"
            << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("content length") << QByteArray("POST /api/v1/auth/register HTTP/1.1\r\nContent-Length: ")
                                               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body
                                        << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("garbage request line") << QByteArray("HELLO\r\n\r\n") << QByteArray();
        QTest::newRow("negative length") << QByteArray("POST /api/v1/info HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                         << QByteArray();
        QTest::newRow("bad chunk size") << QByteArray("POST /api/v1/info HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << QByteArray();
        // The head never ends, so only a size limit can stop the server from waiting for more.
        // Without one the connection would stay open and the test would time out.
        QTest::newRow("endless head") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(70000, 'a') << QByteArray();
    }
    void rawHttpInput()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answerStart);
        TestServer server;
        QSslSocket socket;
        socket.setSslConfiguration(TestServer::clientSslConfiguration());
        QByteArray answer;
        // The answer can arrive in several pieces while the event loop runs, so each is appended
        // as it comes.
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
        QSignalSpy closed(&socket, &QSslSocket::disconnected);
        QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(encrypted.wait(5000)); // the server runs on this thread: no blocking waits
        socket.write(request);
        QVERIFY(closed.wait(5000));
        // Every text starts with an empty one, so for the rows that expect no answer this check
        // always passes and the one after it does the work.
        QVERIFY2(answer.startsWith(answerStart), answer.constData());
        if (answerStart.isEmpty())
            QVERIFY(answer.isEmpty());
        // The server lives on.
        ServerClient client(server);
        // No bearer is sent, so 401 is the normal answer and enough to show that the server still
        // handles requests.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/info")).status, 401);
    }

    void malformedBodiesAreRefused()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        ServerClient client(server);
        // sendRaw is used because send takes a Json value, which can't hold broken text.
        const ServerReply notJson =
            client.sendRaw("PATCH", QStringLiteral("/api/v1/me"), "{nope", "application/json", alice.bearer());
        QCOMPARE(notJson.status, 400);
        QCOMPARE(notJson.errorCode(), QStringLiteral("bad_json"));
        // This body parses but has a number where text is wanted. It gets bad_request with the
        // field's name, so a client can tell it from the bad_json above.
        const ServerReply wrongType = client.send("PATCH", QStringLiteral("/api/v1/me"), Json{{"bio", 5}}, alice.bearer());
        QCOMPARE(wrongType.status, 400);
        QCOMPARE(wrongType.errorCode(), QStringLiteral("bad_request"));
        QCOMPARE(jtext(wrongType.json["error"]["details"]["field"]), QStringLiteral("bio"));
        const ServerReply unknown = client.send("GET", QStringLiteral("/api/v1/nothing"), nullptr, alice.bearer());
        QCOMPARE(unknown.status, 404);
    }
};

VARNEL_TEST(TestServerFaults)
#include "test_server_faults.moc"
