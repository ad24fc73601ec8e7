// SPDX-License-Identifier: GPL-3.0-or-later
// Two managers wired to each other through the relay and the in-memory WebRTC network.
#include "call_test_rig.h"
#include "test_registry.h"

#include <QTest>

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

    // Both turn video on at once in a voice call: the caller's offer wins, the callee answers
    // it and offers again, and video flows both ways.
    void videoOnBothAtOnce()
    {
        Pair pair;
        pair.connect(false);
        auto aliceVideo = pair.alice.call()->toggleVideo();
        auto bobVideo = pair.bob.call()->toggleVideo();
        settle();
        QCoro::waitFor(std::move(aliceVideo));
        QCoro::waitFor(std::move(bobVideo));
        settle();
        for (Device *device : {&pair.alice, &pair.bob}) {
            QVERIFY(device->call()->video());
            QVERIFY(device->call()->remoteVideo());
            QVERIFY(hasVideoTrack(device->call()->remoteRenderer()));
            QCOMPARE(device->call()->state(), CallState::Active);
        }
        // The callee's first re-offer was passed over, so it offered a second time.
        QCOMPARE(pair.bob.sentSummary().filter(QStringLiteral("\"renegotiate\":true")).filter(QStringLiteral("offer")).size(), 2);
        QCOMPARE(pair.alice.sentSummary().filter(QStringLiteral("\"renegotiate\":true")).filter(QStringLiteral("offer")).size(), 1);
        QCOMPARE(pair.alice.connection()->remoteDescription()->sdp.count(QLatin1String("m=video")), 1);
        QCOMPARE(pair.bob.connection()->localDescription()->sdp.count(QLatin1String("m=video")), 1);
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
