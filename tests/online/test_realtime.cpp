// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "repo/online/realtime.h"
#include "server/test_server.h"
#include "test_registry.h"

#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs the Realtime client against a local TestServer and checks the order of what it reports and
// sends. makeHarness connects the client's callbacks to a log, so a test starts the client, makes
// the server refuse, drop or push, waits while the event loop runs, and compares the log or the
// frames the server received. Client and server share one thread's event loop, so nothing arrives
// until a test waits or spins it. Gates hold a token or an event handler open, which lets a test
// act in the middle of a step.
QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token)
{
    co_return token;
}

// The parameters live in the coroutine frame and survive the wait. The captures of a lambda that
// was itself a coroutine would be gone once the lambda object is destroyed.
QCoro::Task<std::optional<QString>> gatedToken(Gate gate, QString token)
{
    co_await gate->ready();
    co_return token;
}

// One client and everything its callbacks saw, in order.
struct Harness
{
    QStringList log;
    // One entry for each time the client went offline with a retry pending.
    QList<std::chrono::milliseconds> delays;
    Gate firstEvent; // when set, the first event's handler waits for it
    // Declared last and so destroyed first, while the log and the delays that its callbacks write
    // to still exist.
    std::unique_ptr<Realtime> client;

    int count(const QString &entry) const { return int(log.count(entry)); }
};

// Logs the start before any wait, so a test can see that a handler is running, and the end only
// after it. The event is taken by value because it must outlive the suspension.
QCoro::Task<void> handleEvent(Harness *h, Json event)
{
    const QString id = QString::number(json::reqInt(event, "id"));
    h->log.append(QStringLiteral("event start ") + id);
    // Event 1 waits on its first delivery. Once its end is logged, later events pass straight
    // through, so opening the gate once is enough.
    if (h->firstEvent && h->count(QStringLiteral("event start ") + id) == 1 && !h->log.contains(QStringLiteral("event end 1")))
        co_await h->firstEvent->ready();
    h->log.append(QStringLiteral("event end ") + id);
}

std::unique_ptr<Harness> makeHarness(const QString &server, std::function<QCoro::Task<std::optional<QString>>()> tokens,
                                     std::chrono::milliseconds unit = 10ms)
{
    // The harness lives on the heap, so the raw pointer held by the callbacks stays valid when the
    // unique_ptr is returned to the test.
    auto h = std::make_unique<Harness>();
    Harness *raw = h.get();
    RealtimeOptions options;
    options.tls = TestServer::clientSslConfiguration();
    options.backoffUnit = unit;
    options.closeTimeout = 500ms;
    // Always the largest value a random choice could give, which makes the retry delays exact.
    options.random = [](int bound) { return bound - 1; };
    // The callbacks are matched by position, so their order must follow the struct. The second
    // returns 0, the value that presenceOnConnect expects as after in the sync frame.
    RealtimeCallbacks callbacks{
        std::move(tokens),
        [] { return int64_t(0); },
        [raw](Json event) { return handleEvent(raw, std::move(event)); },
        [raw](QString chatId, QString userId) { raw->log.append(QStringLiteral("typing ") + chatId + u' ' + userId); },
        [raw](QString userId, bool online, std::optional<QDateTime>) {
            raw->log.append(QStringLiteral("presence ") + userId + (online ? QStringLiteral(" on") : QStringLiteral(" off")));
        },
        [raw](Json frame) { raw->log.append(QStringLiteral("call ") + QString::fromUtf8(json::dump(frame))); },
        [raw](ConnectionStatus status) {
            raw->log.append(toString(status));
            // The client is still null while its constructor runs. It is also the timer's context
            // object, so a shot still waiting is dropped when the client is destroyed.
            if (status == ConnectionStatus::offline && raw->client) {
                // The delay is set right after the status is reported.
                QTimer::singleShot(0, raw->client.get(), [raw] {
                    // No retry is pending after stop(), so the last offline adds no delay.
                    if (raw->client->pendingRetry())
                        raw->delays.append(*raw->client->pendingRetry());
                });
            }
        },
        [raw] { raw->log.append(QStringLiteral("synced")); },
    };
    h->client = std::make_unique<Realtime>(server, std::move(callbacks), std::move(options));
    return h;
}

// These match what toString gives for each status, so whole logs can be compared as lists.
const QString online = QStringLiteral("ConnectionStatus.online");
const QString offline = QStringLiteral("ConnectionStatus.offline");
const QString connecting = QStringLiteral("ConnectionStatus.connecting");

} // namespace

// The websocket client against the in-process server.
class TestRealtime : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Belongs to the current server and is created again with it in init.
    TestAccount alice;

    std::unique_ptr<Harness> harness(std::chrono::milliseconds unit = 10ms)
    {
        return makeHarness(server->baseUrl(), [token = alice.accessToken] { return giveToken(token); }, unit);
    }

    // Frames are compared as compact JSON text, which checks their key order too.
    QStringList framesFromClient() const
    {
        QStringList out;
        for (const ReceivedFrame &f : server->receivedFrames())
            out.append(QString::fromUtf8(json::dump(f.frame)));
        return out;
    }

    // Counts the upgrade requests that reached the server, which shows attempts, or their absence,
    // independently of the client's own log.
    int upgrades() const { return int(server->requestsTo("GET", QStringLiteral("/api/v1/ws")).size()); }

private Q_SLOTS:
    // A new server for each test means that event ids, recorded requests and frames start afresh.
    void init()
    {
        server = std::make_unique<TestServer>();
        alice = server->createAccount(QStringLiteral("alice"));
    }
    void cleanup() { server.reset(); }

    void backoffGrowsAndSyncedResetsIt()
    {
        server->setRefuseWebSockets(true);
        auto h = harness();
        h->client->start();
        // The seventh delay is known after six waits, about 954 ms in all, so the long timeout is
        // only slack for connecting.
        QTRY_VERIFY_WITH_TIMEOUT(h->delays.size() >= 7, 10000);
        // The base doubles from two units and stops at thirty: 20, 40, 80, 160, then 300 ms. The
        // fixed random choice adds 9 ms to each.
        const QList<std::chrono::milliseconds> expected{29ms, 49ms, 89ms, 169ms, 309ms, 309ms, 309ms};
        QCOMPARE(h->delays.mid(0, 7), expected);
        QVERIFY(!h->log.contains(online));

        server->setRefuseWebSockets(false);
        QTRY_VERIFY_WITH_TIMEOUT(h->log.contains(online), 5000);
        // Emptied so that the next entry is the first delay after the drop.
        h->delays.clear();
        server->dropWebSockets();
        // Back at 29 ms instead of 309, so the successful connection has reset the growth.
        // value(0) gives 0 ms while the list is still empty, which lets the macro keep polling.
        QTRY_COMPARE(h->delays.value(0), 29ms);
        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
        QVERIFY(!h->client->pendingRetry());
    }

    void eventsInOrderThenOnline()
    {
        // Pushed before the client starts, so both events reach it as a replay after it connects.
        server->pushEvent(alice.userId, QStringLiteral("user.updated"), Json{{"id", alice.userId.toStdString()}});
        server->pushEvent(alice.userId, QStringLiteral("user.updated"), Json{{"id", alice.userId.toStdString()}});
        auto h = harness();
        // Must be set before start(), or the first handler could run to its end unhindered.
        h->firstEvent = makeGate();
        h->client->start();
        QTRY_VERIFY(h->log.contains(QStringLiteral("event start 1")));
        QTRY_VERIFY(server->openWebSockets(alice.userId) == 1);
        spinEventLoop();
        // The replay is done on the server, but the first handler still runs.
        QVERIFY(!h->log.contains(QStringLiteral("event start 2")));
        QVERIFY(!h->log.contains(online));
        h->firstEvent->setValue();
        QTRY_VERIFY(h->log.contains(QStringLiteral("synced")));
        const QStringList tail = h->log.mid(h->log.indexOf(QStringLiteral("event start 1")));
        // Online is reported only after the last replayed event has been handled, and synced comes
        // after that.
        QCOMPARE(tail, (QStringList{QStringLiteral("event start 1"), QStringLiteral("event end 1"),
                                    QStringLiteral("event start 2"), QStringLiteral("event end 2"), online,
                                    QStringLiteral("synced")}));
        QCOMPARE(h->log.first(), connecting);
        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
        QCOMPARE(h->log.last(), offline);
        // The server may notice the close later than the client finishes stopping, so this is
        // polled.
        QTRY_COMPARE(server->openWebSockets(alice.userId), 0);
    }

    void presenceOnConnect_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("active: not announced") << true << QStringList{R"({"type":"sync","after":0})"};
        QTest::newRow("inactive: away after sync")
            << false << QStringList{R"({"type":"sync","after":0})", R"({"type":"presence","state":"away"})"};
    }
    void presenceOnConnect()
    {
        QFETCH(bool, active);
        QFETCH(QStringList, frames);
        auto h = harness();
        h->client->sendPresence(active); // no socket yet: only remembered
        h->client->start();
        QTRY_VERIFY(h->log.contains(online));
        // The server's list has a size_t size, and QCOMPARE needs both sides to have the same
        // type.
        QTRY_COMPARE(server->receivedFrames().size(), size_t(frames.size()));
        // Gives a surplus frame the chance to arrive before the exact comparison.
        spinEventLoop();
        QCOMPARE(framesFromClient(), frames);
        // With an open socket the state is sent even if unchanged, as in the first row, where
        // active was already remembered.
        h->client->sendPresence(true);
        h->client->sendTyping(QStringLiteral("c1"));
        QTRY_COMPARE(server->receivedFrames().size(), size_t(frames.size() + 2));
        QCOMPARE(framesFromClient().mid(frames.size()),
                 (QStringList{R"({"type":"presence","state":"active"})", R"({"type":"typing","chat_id":"c1"})"}));
        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
    }

    void kickInEachState()
    {
        server->setRefuseWebSockets(true);
        // With this unit the first retry is at least 20 s away, beyond the 5 s that QTRY_VERIFY
        // waits, so only the kick can explain the connection.
        auto h = harness(10s);
        // Without a socket a call frame is not queued; the false tells the caller that it was not
        // sent.
        QVERIFY(!h->client->sendCall(Json{{"op", "offer"}}));
        h->client->kick(); // not running: nothing
        spinEventLoop();
        QVERIFY(h->log.isEmpty());

        h->client->start();
        QTRY_VERIFY(h->client->pendingRetry());
        server->setRefuseWebSockets(false);
        h->client->kick(); // retry pending: at once
        // Checked without turning the event loop: kick() drops the pending retry within the call.
        QVERIFY(!h->client->pendingRetry());
        QTRY_VERIFY(h->log.contains(online));
        QVERIFY(h->client->connected());

        const int attempts = h->count(connecting);
        const int opened = upgrades();
        h->client->kick(); // socket open: nothing
        spinEventLoop();
        QCOMPARE(h->count(connecting), attempts);
        QCOMPARE(upgrades(), opened);

        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
        const QStringList before = h->log;
        h->client->kick(); // stopped: nothing
        spinEventLoop();
        QCOMPARE(h->log, before);
        QCOMPARE(upgrades(), opened);
    }

    void stopWhileFetchingTheToken()
    {
        const Gate gate = makeGate();
        auto h = makeHarness(server->baseUrl(), [gate, token = alice.accessToken] { return gatedToken(gate, token); });
        h->client->start();
        // Connecting is reported inside start(), before the token is there.
        QCOMPARE(h->log, QStringList{connecting});
        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
        // The token arrives after the stop. It must not revive the attempt, so the log gains
        // nothing and no upgrade reaches the server.
        gate->setValue();
        spinEventLoop();
        QCOMPARE(h->log, (QStringList{connecting, offline}));
        QVERIFY(!h->client->pendingRetry());
        QCOMPARE(upgrades(), 0);
    }

    void stopWhileTheSocketOpens()
    {
        auto h = harness();
        h->client->start();
        // The event loop has not turned since start(), so the stop meets a socket that is still
        // opening.
        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
        // The request reaches the server all the same, so the client must also deal with a
        // connection that completes after the stop.
        QTRY_COMPARE(upgrades(), 1);
        spinEventLoop();
        QVERIFY(!h->client->connected());
        QVERIFY(!h->client->pendingRetry());
        QCOMPARE(h->log.last(), offline);
        QVERIFY(!h->log.contains(online));
        QCOMPARE(server->openWebSockets(alice.userId), 0);
    }

    void plainHttpServerIsRefused()
    {
        QString address = server->baseUrl();
        // Only the scheme changes, so the client is pointed at the same host and port.
        address.replace(QStringLiteral("https://"), QStringLiteral("http://"));
        auto h = makeHarness(address, [token = alice.accessToken] { return giveToken(token); }, 10s);
        h->client->start();
        QTRY_VERIFY(h->client->pendingRetry());
        // Handled like a failed attempt: one offline and a retry. The long unit keeps a second
        // attempt out of the log.
        QCOMPARE(h->log, (QStringList{connecting, offline}));
        QVERIFY(server->requests().isEmpty());
        QCOMPARE(outcomeOf(h->client->stop()), QStringLiteral("done"));
    }

    void noTokenRetriesLater()
    {
        // A missing token counts as a failed attempt and is tried again later, but nothing is sent
        // to the server without one.
        auto h = makeHarness(server->baseUrl(), [] { return giveToken(std::nullopt); }, 10s);
        h->client->start();
        QTRY_VERIFY(h->client->pendingRetry());
        QCOMPARE(h->log, (QStringList{connecting, offline}));
        QVERIFY(server->requests().isEmpty());
    }
};

VARNEL_TEST(TestRealtime)
#include "test_realtime.moc"
