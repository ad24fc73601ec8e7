// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_client.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Exercises the realtime WebSocket side of a test server, from opening and syncing a socket to
// being dropped or revoked. Each test builds its own TestServer, so accounts and event ids start
// afresh. A SocketClient opens with an account's bearer token, sends a sync frame with a cursor
// and waits for the synced answer; only after that are live frames expected. eventIds reduces the
// collected frames to the ids of the event frames in arrival order, which lets a test check order
// and duplicates in one comparison.
std::vector<int64_t> eventIds(const QList<Json> &frames)
{
    std::vector<int64_t> out;
    for (const Json &f : frames) {
        if (f.value("type", std::string()) == "event")
            out.push_back(f["event"]["id"].get<int64_t>());
    }
    return out;
}

} // namespace

class TestServerRealtime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replayAfterCursorThenSyncedThenLive()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        // These events are stored before any socket exists and get ids 1, 2 and 3, so they can
        // reach the client only through the replay.
        for (int i = 1; i <= 3; ++i)
            server.pushEvent(alice.userId, QStringLiteral("user.updated"), Json{{"n", i}});

        SocketClient socket(server, alice.bearer());
        QVERIFY(socket.open());
        // The cursor is exclusive: with events 1 to 3 stored, after 1 replays 2 and 3 but not 1
        // itself.
        socket.send(Json{{"type", "sync"}, {"after", 1}});
        QVERIFY(!socket.waitFor(QStringLiteral("synced")).is_null());
        // No further wait is needed, because the synced frame comes after the whole replay. The
        // frames passed over while waiting for it are still in the list.
        QCOMPARE(eventIds(socket.frames), (std::vector<int64_t>{2, 3}));
        QCOMPARE(socket.frames[0]["event"]["type"].get<std::string>(), "user.updated");
        QCOMPARE(socket.frames[0]["event"]["payload"]["n"].get<int>(), 2);

        server.pushEvent(alice.userId, QStringLiteral("device.added"), Json::object());
        // This wait has to yield the live event rather than replayed event 2 or 3, so it relies on
        // waitFor moving on past the frames that came before the synced one.
        const Json live = socket.waitFor(QStringLiteral("event"));
        QVERIFY(!live.is_null());
        // A live event of another type takes the next id in the same sequence, 4 after the three
        // stored ones.
        QCOMPARE(live["event"]["id"].get<int64_t>(), 4);
    }

    void nothingIsPushedBeforeSync()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        SocketClient socket(server, alice.bearer());
        QVERIFY(socket.open());
        // The socket is open but has not sent sync yet. A server that pushed the event here and
        // replayed it later would make the id list {1, 1} instead of {1}.
        server.pushEvent(alice.userId, QStringLiteral("user.updated"), Json::object());
        socket.send(Json{{"type", "sync"}, {"after", 0}});
        QVERIFY(!socket.waitFor(QStringLiteral("synced")).is_null());
        // The event arrives once, in the replay.
        QCOMPARE(eventIds(socket.frames), (std::vector<int64_t>{1}));
    }

    void refusalsAndDrops()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        {
            // An empty bearer must already fail while opening, before any frame is sent.
            SocketClient anonymous(server, {});
            QVERIFY(!anonymous.open());
        }
        // With this switch on, even a valid bearer is turned away. The same bearer gets in once it
        // is off again, which shows that the switch was the cause and not the account.
        server.setRefuseWebSockets(true);
        {
            SocketClient refused(server, alice.bearer());
            QVERIFY(!refused.open());
        }
        server.setRefuseWebSockets(false);
        SocketClient socket(server, alice.bearer());
        QVERIFY(socket.open());
        socket.send(Json{{"type", "sync"}, {"after", 0}});
        QVERIFY(!socket.waitFor(QStringLiteral("synced")).is_null());
        QCOMPARE(server.openWebSockets(alice.userId), 1);
        // The spy has to exist before the drop, or a disconnect signalled straight away would go
        // uncounted.
        QSignalSpy closed(&socket.socket, &QWebSocket::disconnected);
        server.dropWebSockets();
        // QSignalSpy::wait only notices signals emitted after it is called, so the count is
        // checked first in case the socket has already closed.
        QVERIFY(closed.count() > 0 || closed.wait(5000));
        // The server may update its count a little after the client sees the disconnect, so this
        // polls instead of comparing once.
        QTRY_COMPARE(server.openWebSockets(alice.userId), 0);
    }

    // Bob has two devices with a socket each. One posted message must reach both, each event
    // holding just the envelope addressed to that device.
    void messageEventsCarryOnlyTheDevicesEnvelope()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        const TestAccount bobLaptop = server.addDevice(bob);
        for (const TestAccount &d : {alice, bob, bobLaptop})
            server.seedKeys(d);
        const QString chat = server.createDirectChat(alice, bob);

        SocketClient desk(server, bob.bearer());
        SocketClient laptop(server, bobLaptop.bearer());
        for (SocketClient *s : {&desk, &laptop}) {
            QVERIFY(s->open());
            // A cursor far beyond the ids in use keeps events left by the setup out of the replay,
            // so the next event frame is the live message. Live events still arrive although their
            // ids are lower than the cursor.
            s->send(Json{{"type", "sync"}, {"after", 1000}});
            QVERIFY(!s->waitFor(QStringLiteral("synced")).is_null());
        }
        // The two envelopes differ in both type and ciphertext, so a swapped or shared envelope
        // shows up in the comparisons below.
        const Json envelopes = Json::array({Json{{"device_id", bob.deviceId.toStdString()}, {"type", 3}, {"ciphertext", "AAAA"}},
                                            Json{{"device_id", bobLaptop.deviceId.toStdString()}, {"type", 1}, {"ciphertext", "BBBB"}}});
        const TestAnswer posted = server.invoke(alice, "POST", QStringLiteral("/api/v1/chats/") + chat + "/messages",
                                                Json{{"id", "m-1"}, {"kind", "text"}, {"attachment_ids", Json::array()},
                                                     {"encrypted", true}, {"envelopes", envelopes}});
        QCOMPARE(posted.status, 200);
        const Json atDesk = desk.waitFor(QStringLiteral("event"));
        const Json atLaptop = laptop.waitFor(QStringLiteral("event"));
        QCOMPARE(atDesk["event"]["type"].get<std::string>(), "message.new");
        QCOMPARE(atDesk["event"]["payload"]["envelope"]["ciphertext"].get<std::string>(), "AAAA");
        QCOMPARE(atLaptop["event"]["payload"]["envelope"]["ciphertext"].get<std::string>(), "BBBB");
        QCOMPARE(atLaptop["event"]["payload"]["envelope"]["type"].get<int>(), 1);
        // The request carried no body, and the event must not gain such a field, not even a null
        // one.
        QVERIFY(!atDesk["event"]["payload"].contains("body"));
    }

    // The order matters here: the laptop first receives the device.revoked event over its socket,
    // and only then is that socket closed.
    void revokedDeviceHearsItThenLosesItsSocket()
    {
        TestServer server;
        const TestAccount desk = server.createAccount(QStringLiteral("alice"));
        const TestAccount laptop = server.addDevice(desk);
        SocketClient socket(server, laptop.bearer());
        QVERIFY(socket.open());
        socket.send(Json{{"type", "sync"}, {"after", 1000}});
        QVERIFY(!socket.waitFor(QStringLiteral("synced")).is_null());
        // The spy is set up before the DELETE request because the socket may close while the
        // request or the wait for the event is still running.
        QSignalSpy closed(&socket.socket, &QWebSocket::disconnected);
        server.invoke(desk, "DELETE", QStringLiteral("/api/v1/devices/") + laptop.deviceId);
        const Json revoked = socket.waitFor(QStringLiteral("event"));
        QCOMPARE(jtext(revoked["event"]["type"]), QStringLiteral("device.revoked"));
        QCOMPARE(jtext(revoked["event"]["payload"]["device_id"]), laptop.deviceId);
        QVERIFY(closed.count() > 0 || closed.wait(5000));
        // The bearer dies with the device, so a new socket with the same token must not open.
        SocketClient again(server, laptop.bearer());
        QVERIFY(!again.open());
    }

    void typingAndCallsAreRelayed()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const TestAccount aliceLaptop = server.addDevice(alice);
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        const TestAccount eve = server.createAccount(QStringLiteral("eve"));
        const QString chat = server.createDirectChat(alice, bob);
        SocketClient a(server, alice.bearer());
        SocketClient a2(server, aliceLaptop.bearer());
        SocketClient b(server, bob.bearer());
        for (SocketClient *s : {&a, &a2, &b}) {
            QVERIFY(s->open());
            s->send(Json{{"type", "sync"}, {"after", 1000}});
            QVERIFY(!s->waitFor(QStringLiteral("synced")).is_null());
        }

        a.send(Json{{"type", "typing"}, {"chat_id", chat.toStdString()}});
        const Json typing = b.waitFor(QStringLiteral("typing"));
        QCOMPARE(jtext(typing["user_id"]), alice.userId);
        QCOMPARE(jtext(typing["chat_id"]), chat);

        // A call frame names a user, not a device. The server adds the sender's user and device
        // ids and passes data through unchanged.
        a.send(Json{{"op", "offer"}, {"call_id", "c1"}, {"to", bob.userId.toStdString()}, {"data", {{"sdp", "x"}}},
                    {"type", "call"}});
        const Json offer = b.waitFor(QStringLiteral("call"));
        QCOMPARE(jtext(offer["from"]), alice.userId);
        QCOMPARE(jtext(offer["from_device"]), alice.deviceId);
        QCOMPARE(offer["self"].get<bool>(), false);
        QCOMPARE(offer["data"]["sdp"].get<std::string>(), "x");
        // The caller's other device gets a copy of the offer too, marked self so that it can be
        // told from an incoming call.
        const Json echo = a2.waitFor(QStringLiteral("call"));
        QCOMPARE(echo["self"].get<bool>(), true);

        // Alice and eve share no chat yet, so the offer is answered to the sender with forbidden.
        a.send(Json{{"type", "call"}, {"op", "offer"}, {"call_id", "c2"}, {"to", eve.userId.toStdString()}});
        QCOMPARE(jtext(a.waitFor(QStringLiteral("call"))["op"]), QStringLiteral("forbidden"));
        server.createDirectChat(alice, eve);
        // The new direct chat makes the call permitted, but eve has no socket, so the answer
        // becomes offline. Its call_id c3 ties it to this offer and not to the refused c2.
        a.send(Json{{"type", "call"}, {"op", "offer"}, {"call_id", "c3"}, {"to", eve.userId.toStdString()}});
        const Json offline = a.waitFor(QStringLiteral("call"));
        QCOMPARE(jtext(offline["op"]), QStringLiteral("offline"));
        QCOMPARE(jtext(offline["call_id"]), QStringLiteral("c3"));

        // Receiving the offline answer means that the server has handled the c3 frame, so it must
        // be the last one in the log.
        QCOMPARE(server.receivedFrames().back().deviceId, alice.deviceId);
        QCOMPARE(jtext(server.receivedFrames().back().frame["call_id"]), QStringLiteral("c3"));
    }

    void presenceFollowsSockets()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        server.createDirectChat(alice, bob);
        SocketClient b(server, bob.bearer());
        QVERIFY(b.open());
        b.send(Json{{"type", "sync"}, {"after", 1000}});
        // Bob is synced before alice connects, so her change to online reaches him as a live
        // frame.
        QVERIFY(!b.waitFor(QStringLiteral("synced")).is_null());
        {
            // The inner scope ends this socket's life before the REST query below runs.
            SocketClient a(server, alice.bearer());
            QVERIFY(a.open());
            a.send(Json{{"type", "sync"}, {"after", 1000}});
            const Json online = b.waitFor(QStringLiteral("presence"));
            QCOMPARE(jtext(online["user_id"]), alice.userId);
            QCOMPARE(online["online"].get<bool>(), true);
            // Contacts are not told of the away state as such: they see online false together with
            // a last_seen value.
            a.send(Json{{"type", "presence"}, {"state", "away"}});
            const Json away = b.waitFor(QStringLiteral("presence"));
            QCOMPARE(away["online"].get<bool>(), false);
            QVERIFY(away.contains("last_seen"));
        }
        ServerClient client(server);
        QUrlQuery ids;
        // An id that matches no user is left out of the answer without an error, so two requested
        // ids give one entry.
        ids.addQueryItem(QStringLiteral("ids"), alice.userId + QStringLiteral(",nobody"));
        const ServerReply reply = client.send("GET", QStringLiteral("/api/v1/presence"), nullptr, bob.bearer(), 10000, ids);
        QCOMPARE(reply.json["presence"].size(), size_t(1));
        QCOMPARE(reply.json["presence"][0]["online"].get<bool>(), false);
    }
};

VARNEL_TEST(TestServerRealtime)
#include "test_server_realtime.moc"
