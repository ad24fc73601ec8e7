// SPDX-License-Identifier: GPL-3.0-or-later
// Call signalling through the test server: hostile frames from a raw websocket of a contact,
// then a normal call between two real online repositories.
#include "call_test_rig.h"
#include "calls/remote_call_input.h"
#include "core/detach.h"
#include "online/online_repository_fixture.h"
#include "test_registry.h"

#include <QNetworkRequest>
#include <QTest>
#include <QWebSocket>

using namespace call_test;

namespace {

// Drives call signalling over a real test server with fake media underneath. Mallory writes raw
// JSON frames on her own websocket, while Alice and Bob each have a call manager attached to their
// repository. One test sends malformed offers and candidates, then shows that a valid offer, an
// answer, a hangup and a full call between Alice and Bob still work; the other calls a peer who
// has gone offline. Frames cross the server asynchronously, so results are mostly polled for with
// the QTRY macros.
const QString craftedSdp = QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                          "a=fingerprint:sha-256 AB:CD\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");

// Both parameters are Json rather than a string and an int, so that a test can pass a wrong type,
// such as the index "0" as text.
Json ice(Json line, Json index = 0)
{
    return Json{{"candidate", std::move(line)}, {"sdpMid", "0"}, {"sdpMLineIndex", std::move(index)}};
}

} // namespace

class TestCallsThroughServer : public QObject, TwoDevices
{
    Q_OBJECT

    fake_webrtc::FakeNetwork network;
    std::unique_ptr<CallRig> aliceRig;
    std::unique_ptr<CallRig> bobRig;
    std::unique_ptr<QWebSocket> mallory;
    QString aliceId;

    // Stamps the frame as a call and addresses it to Alice unless the frame names its own
    // receiver. The caller's other fields go out untouched, including wrong ones.
    void send(const Json &frame)
    {
        Json out = frame;
        out["type"] = "call";
        if (!out.contains("to"))
            out["to"] = json::fromQString(aliceId);
        mallory->sendTextMessage(QString::fromStdString(out.dump()));
    }

    // Frames Alice's device handed to the server, of one op.
    int aliceSent(const char *op) const
    {
        int count = 0;
        // The device id is compared first, so the frames Mallory sent, one of which has a number
        // as its op, are skipped before their fields are read as strings.
        for (const ReceivedFrame &frame : server->receivedFrames()) {
            if (frame.deviceId == alice->account().deviceId && frame.frame.value("type", "") == "call"
                && frame.frame.value("op", "") == op)
                ++count;
        }
        return count;
    }

private Q_SLOTS:
    void init()
    {
        startDevices();
        aliceId = alice->account().userId;
        server->createDirectChat(alice->account(), bob->account());
        const TestAccount malloryAccount = server->createAccount(QStringLiteral("mallory"));
        server->createDirectChat(malloryAccount, alice->account());
        aliceRig = std::make_unique<CallRig>(network);
        bobRig = std::make_unique<CallRig>(network);
        aliceRig->manager->attach(alice->repo());
        // Attached a second time on purpose: the test below still expects one "ringing" and one
        // "answer" from Alice's device for one call.
        aliceRig->manager->attach(alice->repo());
        bobRig->manager->attach(bob->repo());

        mallory = std::make_unique<QWebSocket>();
        mallory->setSslConfiguration(TestServer::clientSslConfiguration());
        QNetworkRequest request(server->webSocketUrl());
        request.setRawHeader("Authorization", malloryAccount.bearer());
        mallory->open(request);
        // The socket must be connected before the sync frame is written, and the server must list
        // it as open before a test sends call frames through it.
        QTRY_COMPARE(mallory->state(), QAbstractSocket::ConnectedState);
        mallory->sendTextMessage(QStringLiteral("{\"type\":\"sync\",\"after\":0}"));
        QTRY_COMPARE(server->openWebSockets(malloryAccount.userId), 1);
    }

    // The managers are detached while rigs and repositories both still exist; only then are the
    // rigs destroyed and the devices stopped. The null checks matter because offlinePeer has
    // already destroyed Bob's rig, and because init() may have returned early on a failed check.
    void cleanup()
    {
        mallory.reset();
        if (aliceRig && alice)
            aliceRig->manager->detach(alice->repo());
        if (bobRig && bob)
            bobRig->manager->detach(bob->repo());
        aliceRig.reset();
        bobRig.reset();
        stopDevices();
    }

    void hostileFramesThenANormalCall()
    {
        const Json offerData{{"sdp", json::fromQString(craftedSdp)}, {"type", "offer"}, {"video", false}};
        // None of these rings.
        send(Json{{"op", "offer"}, {"data", offerData}});
        // The call id must be a string; the frame before has none at all and this one has a
        // number.
        send(Json{{"op", "offer"}, {"call_id", 7}, {"data", offerData}});
        send(Json{{"op", "offer"}, {"call_id", "X1"}, {"data", "v=0"}});
        send(Json{{"op", "offer"}, {"call_id", "X2"}, {"data", Json{{"sdp", 42}, {"type", "offer"}}}});
        // The padding alone is maxSdpBytes long, so together with the valid description in front
        // of it the text is over the limit.
        send(Json{{"op", "offer"}, {"call_id", "X3"}, {"data", Json{{"sdp", json::fromQString(craftedSdp + QString(remote_call_input::maxSdpBytes, u'a'))}, {"type", "offer"}}}});
        send(Json{{"op", "offer"}, {"call_id", "X4"}, {"data", Json{{"sdp", json::fromQString(craftedSdp)}, {"type", "answer"}}}});
        // A renegotiation belongs to a call that already exists, so for the unknown id X5 it must
        // not start one.
        send(Json{{"op", "offer"}, {"call_id", "X5"}, {"data", Json{{"sdp", json::fromQString(craftedSdp)}, {"type", "offer"}, {"renegotiate", true}}}});
        send(Json{{"op", 5}, {"call_id", "X6"}});
        send(Json{{"op", "hangup"}, {"call_id", "X7"}});
        // This one does: it shows the ones before were all handled.
        send(Json{{"op", "offer"}, {"call_id", "M"}, {"data", offerData}});
        // Waiting for the id M, not just for some call, makes the test fail if one of the X frames
        // had rung in its place.
        QTRY_VERIFY(aliceRig->call() && aliceRig->call()->callId() == QLatin1String("M"));
        QCOMPARE(aliceRig->call()->state(), CallState::Incoming);
        QTRY_COMPARE(aliceSent("ringing"), 1);

        // Candidates: names, bad line indices and the 101st never reach the peer connection.
        send(Json{{"op", "ice"}, {"call_id", "M"}, {"data", ice("candidate:1 1 UDP 1 evil.example.org 4000 typ host")}});
        send(Json{{"op", "ice"}, {"call_id", "M"}, {"data", ice("candidate:1 1 UDP 1 a1b2.local 4000 typ host")}});
        // The address is fine here, but line index 5 is refused; the next frame has a valid number
        // in the wrong type.
        send(Json{{"op", "ice"}, {"call_id", "M"}, {"data", ice("candidate:1 1 UDP 1 127.0.0.1 4000 typ host", 5)}});
        send(Json{{"op", "ice"}, {"call_id", "M"}, {"data", ice("candidate:1 1 UDP 1 127.0.0.1 4000 typ host", "0")}});
        // Each candidate gets its own number and port, from 4001 upwards, so no two are alike.
        for (int i = 0; i < remote_call_input::maxCandidatesPerCall; ++i) {
            const QString line = QStringLiteral("candidate:%1 1 UDP 1 127.0.0.1 %2 typ host").arg(i).arg(4001 + i);
            send(Json{{"op", "ice"}, {"call_id", "M"}, {"data", ice(json::fromQString(line))}});
        }
        send(Json{{"op", "media"}, {"call_id", "M"}, {"data", Json{{"video", true}}}});
        // The media frame was sent after the candidates on the same socket, so once its effect
        // shows, the candidates have arrived too.
        QTRY_VERIFY(aliceRig->call()->remoteVideo());
        QCoro::waitFor(aliceRig->manager->accept());
        settle();
        QCOMPARE(aliceRig->call()->state(), CallState::Connecting);
        // Refused candidates use up the allowance as well. With a limit of 100, 104 arrive: the
        // first 100 count, 4 of those were refused, and the last 4 of the loop come too late,
        // which leaves 96.
        QCOMPARE(aliceRig->connection()->addedCandidates.size(), remote_call_input::maxCandidatesPerCall - 4);
        for (const webrtc::IceCandidate &candidate : aliceRig->connection()->addedCandidates)
            QVERIFY(candidate.candidate.contains(QLatin1String(" 127.0.0.1 ")));
        QTRY_COMPARE(aliceSent("answer"), 1);
        send(Json{{"op", "hangup"}, {"call_id", "M"}});
        QTRY_COMPARE(aliceRig->call()->state(), CallState::Ended);
        QCOMPARE(aliceRig->call()->reason(), CallEnd::Hangup);
        // Ending the call has to release the local media as well, not just change the state.
        QCOMPARE(aliceRig->media.openTracks(), 0);
        // An ended call stays visible for endedShownMs before call() turns null. The rig's timers
        // are moved by hand, so the test doesn't wait in real time.
        aliceRig->timers.advance(CallManager::endedShownMs);
        QVERIFY(!aliceRig->call());

        // A normal call works after all that.
        UserProfile aliceProfile;
        aliceProfile.id = aliceId;
        aliceProfile.displayName = QStringLiteral("Alice");
        const auto placed = QCoro::waitFor(bobRig->manager->startCall(bobRig->manager->signallingOf(bob->repo()), aliceProfile, false));
        QVERIFY(placed);
        QTRY_VERIFY(aliceRig->call() && aliceRig->call()->state() == CallState::Incoming);
        QCOMPARE(aliceRig->call()->peerId(), bob->account().userId);
        // remoteDevice() is optional; falling back to an empty string turns a missing device into
        // a failed comparison.
        QCOMPARE(aliceRig->call()->remoteDevice().value_or(QString()), bob->account().deviceId);
        QCoro::waitFor(aliceRig->manager->accept());
        QTRY_COMPARE(bobRig->call()->state(), CallState::Active);
        QTRY_COMPARE(aliceRig->call()->state(), CallState::Active);
        // Checked before the comparison, since two empty codes would also be equal.
        QVERIFY(!bobRig->call()->emoji().isEmpty());
        QCOMPARE(aliceRig->call()->emoji(), bobRig->call()->emoji());
        QCoro::waitFor(bobRig->manager->hangup());
        QTRY_COMPARE(aliceRig->call()->state(), CallState::Ended);
        QCOMPARE(aliceRig->call()->reason(), CallEnd::Hangup);
    }

    // A call to nobody online ends with the server's "offline".
    void offlinePeer()
    {
        // Bob's manager lets go of the repository before the rig is destroyed and the device
        // closed, the same order as in cleanup(). His account is still readable afterwards and
        // supplies the id to call.
        bobRig->manager->detach(bob->repo());
        bobRig.reset();
        bob->close();
        UserProfile bobProfile;
        bobProfile.id = bob->account().userId;
        QCoro::waitFor(aliceRig->manager->startCall(aliceRig->manager->signallingOf(alice->repo()), bobProfile, false));
        QTRY_COMPARE(aliceRig->call()->state(), CallState::Ended);
        QCOMPARE(aliceRig->call()->reason(), CallEnd::Offline);
    }
};

VARNEL_TEST(TestCallsThroughServer)
#include "test_calls_through_server.moc"
