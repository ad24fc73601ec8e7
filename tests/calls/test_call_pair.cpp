// SPDX-License-Identifier: GPL-3.0-or-later
// Two managers wired to each other through the relay and the in-memory WebRTC network.
#include "async_test.h"
#include "call_test_rig.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <optional>

using namespace call_test;

namespace {

UserProfile profile(const QString &id, const QString &name)
{
    UserProfile user;
    user.id = id;
    user.username = id;
    user.displayName = name;
    return user;
}

bool hasVideoTrack(const webrtc::VideoRenderer *renderer)
{
    return renderer && renderer->stream() && !renderer->stream()->videoTracks().isEmpty();
}

} // namespace

class TestCallPair : public QObject
{
    Q_OBJECT

    struct Pair
    {
        Relay relay;
        fake_webrtc::FakeNetwork network;
        Device alice{relay, network, QStringLiteral("alice"), QStringLiteral("a1")};
        Device bob{relay, network, QStringLiteral("bob"), QStringLiteral("b1")};

        Pair() { bob.signalling->users[QStringLiteral("alice")] = profile(QStringLiteral("alice"), QStringLiteral("Alice")); }

        // Alice calls, Bob answers; both end up active.
        void connect(bool video)
        {
            QCoro::waitFor(alice.manager->startCall(alice.signalling, profile(QStringLiteral("bob"), QStringLiteral("Bob")), video));
            settle();
            QCoro::waitFor(bob.manager->accept());
            settle();
        }
    };

private Q_SLOTS:
    void wholeVoiceCall()
    {
        Pair pair;
        Device &alice = pair.alice;
        Device &bob = pair.bob;
        QCoro::waitFor(alice.manager->startCall(alice.signalling, profile(QStringLiteral("bob"), QStringLiteral("Bob")), false));
        settle();
        QVERIFY(bob.call());
        QCOMPARE(bob.call()->state(), CallState::Incoming);
        QCOMPARE(bob.call()->peerName(), QStringLiteral("Alice"));
        QCOMPARE(alice.call()->state(), CallState::Outgoing);
        QCOMPARE(bob.tones.log, (QStringList{QStringLiteral("stop"), QStringLiteral("loop sounds/ringtone.wav 0.9")}));

        QCoro::waitFor(bob.manager->accept());
        settle();
        QCOMPARE(alice.call()->state(), CallState::Active);
        QCOMPARE(bob.call()->state(), CallState::Active);
        QVERIFY(!alice.call()->emoji().isEmpty());
        QCOMPARE(alice.call()->emoji().split(u' ').size(), 4);
        QCOMPARE(alice.call()->emoji(), bob.call()->emoji());

        // The caller's candidates wait for the answer, then go in one burst; the callee's go at once.
        QCOMPARE(alice.sentSummary(),
                 (QStringList{QStringLiteral("offer {\"sdp\":\"…\",\"type\":\"offer\",\"video\":false}"),
                              QStringLiteral("ice @b1 {\"candidate\":\"…\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}"),
                              QStringLiteral("ice @b1 {\"candidate\":\"…\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}")}));
        QCOMPARE(bob.sentSummary(),
                 (QStringList{QStringLiteral("ringing @a1"), QStringLiteral("accept @a1"),
                              QStringLiteral("answer @a1 {\"sdp\":\"…\",\"type\":\"answer\",\"video\":false}"),
                              QStringLiteral("ice @a1 {\"candidate\":\"…\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}"),
                              QStringLiteral("ice @a1 {\"candidate\":\"…\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}")}));
        QCOMPARE(alice.connection()->log, (QStringList{QStringLiteral("local offer"), QStringLiteral("remote answer"),
                                                       QStringLiteral("candidate 0"), QStringLiteral("candidate 0")}));
        QCOMPARE(bob.connection()->log, (QStringList{QStringLiteral("remote offer"), QStringLiteral("local answer"),
                                                     QStringLiteral("candidate 0"), QStringLiteral("candidate 0")}));
        QCOMPARE(alice.connection()->configuration["iceServers"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(alice.connection()->configuration["sdpSemantics"].get<std::string>()),
                 QStringLiteral("unified-plan"));
        QCOMPARE(alice.media.options.first().localAddresses, QStringList{QStringLiteral("127.0.0.1")});

        // Mute silences the audio track only.
        alice.call()->toggleMute();
        QVERIFY(alice.call()->muted());
        QVERIFY(!alice.call()->localStream()->audioTracks().first()->enabled());

        // Video on in a voice call: the camera, a renegotiation both ways, then "media".
        QCoro::waitFor(bob.call()->toggleVideo());
        settle();
        QVERIFY(bob.call()->video());
        QCOMPARE(bob.media.captures.size(), 2);
        QVERIFY(!bob.media.captures.last().audio && bob.media.captures.last().video);
        QVERIFY(alice.call()->remoteVideo());
        QVERIFY(hasVideoTrack(alice.call()->remoteRenderer()));
        QVERIFY(!alice.call()->video());
        QCOMPARE(bob.sentSummary().mid(5),
                 (QStringList{QStringLiteral("offer @a1 {\"sdp\":\"…\",\"type\":\"offer\",\"video\":true,\"renegotiate\":true}"),
                              QStringLiteral("media @a1 {\"video\":true}")}));
        QCOMPARE(alice.sentSummary().mid(3),
                 QStringList{QStringLiteral("answer @b1 {\"sdp\":\"…\",\"type\":\"answer\",\"video\":false,\"renegotiate\":true}")});
        // The callee set its re-offer as local description only when the answer came.
        QCOMPARE(bob.connection()->log.mid(4), (QStringList{QStringLiteral("local offer"), QStringLiteral("remote answer")}));
        // Not computed again after a renegotiation.
        const QString code = alice.call()->emoji();

        // Turning it off and on again only flips the track and sends "media".
        QCoro::waitFor(bob.call()->toggleVideo());
        settle();
        QVERIFY(!bob.call()->video());
        QVERIFY(!alice.call()->remoteVideo());
        QVERIFY(!bob.call()->localStream()->videoTracks().first()->enabled());
        QCOMPARE(bob.sentSummary().last(), QStringLiteral("media @a1 {\"video\":false}"));
        QCOMPARE(bob.media.captures.size(), 2);
        QCOMPARE(alice.call()->emoji(), code);

        // Hang up on one side ends the other with hangup; both release everything.
        QCoro::waitFor(alice.manager->hangup());
        settle();
        QCOMPARE(alice.call()->reason(), CallEnd::Hangup);
        QCOMPARE(bob.call()->state(), CallState::Ended);
        QCOMPARE(bob.call()->reason(), CallEnd::Hangup);
        QCOMPARE(alice.tones.log.last(), QStringLiteral("once sounds/call_end.wav 0.6"));
        QCOMPARE(bob.tones.log.last(), QStringLiteral("once sounds/call_end.wav 0.6"));
        for (Device *device : {&alice, &bob}) {
            QCOMPARE(device->media.openTracks(), 0);
            QVERIFY(!device->connection()); // closed and gone
            QVERIFY(!device->call()->localShown());
        }
        alice.timers.advance(1599);
        QVERIFY(alice.call());
        alice.timers.advance(1);
        QVERIFY(!alice.call());
    }

    void videoCallAndPreview()
    {
        Pair pair;
        pair.connect(true);
        QCOMPARE(pair.alice.call()->state(), CallState::Active);
        const webrtc::CaptureRequest asked = pair.alice.media.captures.first();
        QVERIFY(asked.audio && asked.video);
        QCOMPARE(asked.width, 960);
        QCOMPARE(asked.height, 540);
        QCOMPARE(asked.frameRate, 30);
        QVERIFY(pair.alice.call()->localShown());
        QVERIFY(hasVideoTrack(pair.bob.call()->remoteRenderer()));
        QVERIFY(pair.bob.call()->remoteVideo());
        QCoro::waitFor(pair.alice.call()->switchCamera());
        auto *track = static_cast<fake_webrtc::FakeTrack *>(pair.alice.call()->localStream()->videoTracks().first().get());
        QCOMPARE(track->cameraSwitches, 1);
    }

    // Both turn video on in a voice call, and video flows both ways. Crossing: the caller's
    // offer wins, the callee answers it and offers again. Caller busy: the callee's offer is
    // still being applied at the caller when the caller turns video on, and the caller's own
    // offer waits for that step.
    void videoOnBothAtOnce_data()
    {
        QTest::addColumn<bool>("callerBusy");
        QTest::addColumn<int>("calleeOffers");
        QTest::newRow("crossing") << false << 2;
        QTest::newRow("caller busy applying the callee's offer") << true << 1;
    }

    void videoOnBothAtOnce()
    {
        QFETCH(bool, callerBusy);
        QFETCH(int, calleeOffers);
        Pair pair;
        pair.connect(false);
        const Gate applying = makeGate();
        if (callerBusy)
            pair.alice.connection()->descriptionGate = applying;
        std::optional<QCoro::Task<QString>> aliceVideo;
        if (!callerBusy)
            aliceVideo.emplace(describeOutcome(pair.alice.call()->toggleVideo()));
        auto bobVideo = describeOutcome(pair.bob.call()->toggleVideo());
        settle();
        if (callerBusy) {
            aliceVideo.emplace(describeOutcome(pair.alice.call()->toggleVideo()));
            settle();
            applying->setValue();
            settle();
        }
        QCOMPARE(QCoro::waitFor(std::move(*aliceVideo)), QStringLiteral("done"));
        QCOMPARE(QCoro::waitFor(std::move(bobVideo)), QStringLiteral("done"));
        settle();
        for (Device *device : {&pair.alice, &pair.bob}) {
            QVERIFY(device->call()->video());
            QVERIFY(device->call()->remoteVideo());
            QVERIFY(hasVideoTrack(device->call()->remoteRenderer()));
            QCOMPARE(device->call()->state(), CallState::Active);
        }
        QCOMPARE(pair.bob.sentSummary().filter(QStringLiteral("\"renegotiate\":true")).filter(QStringLiteral("offer")).size(), calleeOffers);
        QCOMPARE(pair.alice.sentSummary().filter(QStringLiteral("\"renegotiate\":true")).filter(QStringLiteral("offer")).size(), 1);
        QCOMPARE(pair.alice.connection()->remoteDescription()->sdp.count(QLatin1String("m=video")), 1);
        QCOMPARE(pair.bob.connection()->localDescription()->sdp.count(QLatin1String("m=video")), 1);
    }

    // Video pressed before the answer in a voice call: by the caller while it rings, by the
    // callee before accepting, or both. Nothing goes out for it before the answer; the answer
    // carries the callee's wish, and each camera's offer follows it, so that video flows
    // both ways once connected.
    void videoPressedBeforeTheAnswer_data()
    {
        QTest::addColumn<bool>("byCaller");
        QTest::addColumn<bool>("byCallee");
        QTest::newRow("caller while ringing") << true << false;
        QTest::newRow("callee before accepting") << false << true;
        QTest::newRow("both") << true << true;
    }

    void videoPressedBeforeTheAnswer()
    {
        QFETCH(bool, byCaller);
        QFETCH(bool, byCallee);
        Pair pair;
        Device &alice = pair.alice;
        Device &bob = pair.bob;
        QCoro::waitFor(alice.manager->startCall(alice.signalling, profile(QStringLiteral("bob"), QStringLiteral("Bob")), false));
        settle();
        QCOMPARE(bob.call()->state(), CallState::Incoming);
        if (byCaller)
            QCOMPARE(outcomeOf(alice.call()->toggleVideo()), QStringLiteral("done"));
        if (byCallee)
            QCOMPARE(outcomeOf(bob.call()->toggleVideo()), QStringLiteral("done"));
        settle();
        QCOMPARE(alice.call()->video(), byCaller);
        QCOMPARE(hasVideoTrack(alice.call()->localRenderer()), byCaller);
        QCOMPARE(bob.call()->video(), byCallee);
        QCOMPARE(alice.sentSummary(), QStringList{QStringLiteral("offer {\"sdp\":\"…\",\"type\":\"offer\",\"video\":false}")});
        QCOMPARE(bob.sentSummary(), QStringList{QStringLiteral("ringing @a1")});
        QVERIFY(bob.media.captures.isEmpty());
        QVERIFY(!bob.call()->remoteVideo());

        QCoro::waitFor(bob.manager->accept());
        settle();
        QCOMPARE(bob.media.captures.first().video, byCallee);
        const QString answer = bob.sentSummary().filter(QStringLiteral("answer @a1")).first();
        QCOMPARE(answer, QStringLiteral("answer @a1 {\"sdp\":\"…\",\"type\":\"answer\",\"video\":%1}")
                             .arg(byCallee ? QStringLiteral("true") : QStringLiteral("false")));
        for (Device *device : {&alice, &bob}) {
            const bool sends = device == &alice ? byCaller : byCallee;
            Device &receiver = device == &alice ? bob : alice;
            QCOMPARE(device->call()->state(), CallState::Active);
            QCOMPARE(device->call()->video(), sends);
            QCOMPARE(receiver.call()->remoteVideo(), sends);
            if (sends)
                QVERIFY(hasVideoTrack(receiver.call()->remoteRenderer()));
        }
        // The caller's offer for its camera went after the answer, then "media".
        const QStringList aliceLater = alice.sentSummary().filter(QStringLiteral("@b1")).filter(QRegularExpression(QStringLiteral("^(offer|media)")));
        if (byCaller)
            QCOMPARE(aliceLater, (QStringList{QStringLiteral("offer @b1 {\"sdp\":\"…\",\"type\":\"offer\",\"video\":true,\"renegotiate\":true}"),
                                              QStringLiteral("media @b1 {\"video\":true}")}));
        else
            QVERIFY(aliceLater.isEmpty());
        QCOMPARE(bob.sentSummary().filter(QStringLiteral("\"renegotiate\":true")).filter(QRegularExpression(QStringLiteral("^offer"))).isEmpty(),
                 !byCallee);
    }

    // A step of the stack that never settles holds up only this call's renegotiation: hanging
    // up still ends both ends, and the camera opened behind the stuck step is released.
    void stuckRenegotiationStillHangsUp()
    {
        Pair pair;
        pair.connect(false);
        pair.alice.connection()->descriptionGate = makeGate();
        auto bobVideo = describeOutcome(pair.bob.call()->toggleVideo());
        settle();
        auto aliceVideo = describeOutcome(pair.alice.call()->toggleVideo());
        settle();
        QCOMPARE(pair.alice.media.openTracks(), 2);
        QCoro::waitFor(pair.alice.manager->hangup());
        settle();
        QCOMPARE(QCoro::waitFor(std::move(aliceVideo)), QStringLiteral("done"));
        QCOMPARE(QCoro::waitFor(std::move(bobVideo)), QStringLiteral("done"));
        QCOMPARE(pair.bob.call()->reason(), CallEnd::Hangup);
        QCOMPARE(pair.alice.media.openTracks(), 0);
        QCOMPARE(pair.bob.media.openTracks(), 0);
    }

    // A renegotiation offer whose answer was lost is dropped after a while: the caller then
    // answers the callee's offer instead of passing it over for ever.
    void unansweredReofferIsDropped()
    {
        Pair pair;
        pair.connect(false);
        pair.bob.signalling->online = false;
        QCOMPARE(outcomeOf(pair.alice.call()->toggleVideo()), QStringLiteral("done"));
        settle();
        pair.bob.signalling->online = true;
        pair.alice.timers.advance(Call::reofferAnswerMs);
        QCOMPARE(outcomeOf(pair.bob.call()->toggleVideo()), QStringLiteral("done"));
        settle();
        QCOMPARE(pair.alice.sentSummary().filter(QStringLiteral("answer @b1")).filter(QStringLiteral("\"renegotiate\":true")).size(), 1);
        QVERIFY(pair.alice.call()->remoteVideo());
        QVERIFY(hasVideoTrack(pair.alice.call()->remoteRenderer()));
        QCOMPARE(pair.alice.call()->state(), CallState::Active);
    }

    void peerWithoutStreamShownThroughOwnStream()
    {
        Pair pair;
        QCoro::waitFor(pair.alice.manager->startCall(pair.alice.signalling, profile(QStringLiteral("bob"), QString()), false));
        settle();
        pair.alice.connection()->remoteTracksWithStream = false;
        QCoro::waitFor(pair.bob.manager->accept());
        settle();
        const auto shown = pair.alice.call()->remoteRenderer()->stream();
        QVERIFY(shown);
        QCOMPARE(shown->label(), QStringLiteral("remote"));
        QCOMPARE(shown->audioTracks().size(), 1);
        // A later video track replaces what is shown.
        pair.bob.connection()->remoteTracksWithStream = false;
        QCoro::waitFor(pair.bob.call()->toggleVideo());
        settle();
        QVERIFY(hasVideoTrack(pair.alice.call()->remoteRenderer()));
    }

    // A second device of the callee stops ringing when the first accepts, without an end tone.
    void acceptedElsewhere()
    {
        Relay relay;
        fake_webrtc::FakeNetwork network;
        Device alice(relay, network, QStringLiteral("alice"), QStringLiteral("a1"));
        Device bob(relay, network, QStringLiteral("bob"), QStringLiteral("b1"));
        Device bobLaptop(relay, network, QStringLiteral("bob"), QStringLiteral("b2"));
        QCoro::waitFor(alice.manager->startCall(alice.signalling, profile(QStringLiteral("bob"), QString()), false));
        settle();
        QCOMPARE(bobLaptop.call()->state(), CallState::Incoming);
        QCoro::waitFor(bob.manager->accept());
        settle();
        QCOMPARE(alice.call()->state(), CallState::Active);
        QCOMPARE(alice.call()->remoteDevice().value_or(QString()), QStringLiteral("b1"));
        QCOMPARE(bobLaptop.call()->state(), CallState::Ended);
        QCOMPARE(bobLaptop.call()->reason(), CallEnd::Elsewhere);
        QVERIFY(!bobLaptop.tones.log.contains(QStringLiteral("once sounds/call_end.wav 0.6")));
        QCOMPARE(bobLaptop.tones.log.last(), QStringLiteral("stop"));
        QCOMPARE(bobLaptop.hooks, QStringList{QStringLiteral("cancel")});
        QVERIFY(bobLaptop.media.captures.isEmpty());
    }
};

VARNEL_TEST(TestCallPair)
#include "test_call_pair.moc"
