// SPDX-License-Identifier: GPL-3.0-or-later
// The call manager's state table: inputs in, frames out, state, reason, tones and hooks.
#include "call_scene.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

using namespace call_test;

namespace {

const QString ringtone = QStringLiteral("loop sounds/ringtone.wav 0.9");
const QString ringback = QStringLiteral("loop sounds/ringback.wav 0.5");
const QString endTone = QStringLiteral("once sounds/call_end.wav 0.6");
const QString stop = QStringLiteral("stop");
const QString ice1 = QStringLiteral("ice @b1 {\"candidate\":\"…\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}");
const QString offerOut = QStringLiteral("offer {\"sdp\":\"…\",\"type\":\"offer\",\"video\":false}");

} // namespace

class TestCallStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<CallState>("state");
        QTest::addColumn<CallEnd>("reason");
        QTest::addColumn<QStringList>("tones");
        QTest::addColumn<QStringList>("hooks");

        const QStringList ringing{QStringLiteral("ringing @b1")};
        const QStringList ringingTones{stop, ringtone};
        const QStringList callingTones{stop, ringback};
        const QStringList none;

        // Incoming
        QTest::newRow("offer rings") << Script([](Scene &s) { s.offer(); }) << ringing << CallState::Incoming
                                     << CallEnd::None << ringingTones << none;
        QTest::newRow("offer in the background shows the toast")
            << Script([](Scene &s) { s.me.appActive = false; s.offer(); }) << ringing << CallState::Incoming << CallEnd::None
            << ringingTones << QStringList{QStringLiteral("show bob")};
        QTest::newRow("callee 60 s: no answer, nothing sent")
            << Script([](Scene &s) { s.offer(); s.wait(59'999); QCOMPARE(s.me.call()->state(), CallState::Incoming); s.wait(1); })
            << ringing << CallState::Ended << CallEnd::NoAnswer << QStringList{stop, ringtone, stop, stop, endTone}
            << QStringList{QStringLiteral("cancel")};
        QTest::newRow("the same offer twice rings once")
            << Script([](Scene &s) { s.offer(); s.offer(); }) << ringing << CallState::Incoming << CallEnd::None
            << ringingTones << none;
        QTest::newRow("another offer while live: busy, the live call untouched")
            << Script([](Scene &s) {
                   s.offer();
                   Json other = s.frame(QStringLiteral("offer"), Json(), QStringLiteral("c1"), false, QStringLiteral("carol"));
                   other["call_id"] = "D";
                   other["data"] = Json{{"sdp", "v=0\r\n"}, {"type", "offer"}};
                   s.deliver(other);
                   QCOMPARE(s.me.call()->callId(), QStringLiteral("C"));
               })
            << QStringList{QStringLiteral("ringing @b1"), QStringLiteral("busy @c1")} << CallState::Incoming << CallEnd::None
            << ringingTones << none;
        QTest::newRow("an offer from my other device is ignored")
            << Script([](Scene &s) {
                   s.deliver(s.frame(QStringLiteral("offer"), Json{{"sdp", "v=0\r\n"}, {"type", "offer"}}, QStringLiteral("a2"),
                                     true, QStringLiteral("alice")));
                   QVERIFY(!s.me.call());
               })
            << none << CallState::Ended << CallEnd::None << none << none;
        QTest::newRow("accepting stops the ringtone, then accept and answer")
            << Script([](Scene &s) { s.offer(); s.accept(); }) << (ringing + QStringList{QStringLiteral("accept @b1"),
                                                                    QStringLiteral("answer @b1 {\"sdp\":\"…\",\"type\":\"answer\",\"video\":false}"), ice1, ice1})
            << CallState::Connecting << CallEnd::None << QStringList{stop, ringtone, stop} << none;
        QTest::newRow("declining sends reject")
            << Script([](Scene &s) { s.offer(); s.reject(); }) << (ringing + QStringList{QStringLiteral("reject @b1")})
            << CallState::Ended << CallEnd::Rejected << QStringList{stop, ringtone, stop, stop, endTone}
            << QStringList{QStringLiteral("cancel")};
        QTest::newRow("accepted on my other device: elsewhere, no end tone")
            << Script([](Scene &s) { s.offer(); s.deliver(s.frame(QStringLiteral("accept"), Json(), QStringLiteral("a2"), true, QStringLiteral("alice"))); })
            << ringing << CallState::Ended << CallEnd::Elsewhere << QStringList{stop, ringtone, stop}
            << QStringList{QStringLiteral("cancel")};
        QTest::newRow("declined on my other device: elsewhere")
            << Script([](Scene &s) { s.offer(); s.deliver(s.frame(QStringLiteral("reject"), Json(), QStringLiteral("a2"), true, QStringLiteral("alice"))); })
            << ringing << CallState::Ended << CallEnd::Elsewhere << QStringList{stop, ringtone, stop}
            << QStringList{QStringLiteral("cancel")};
        QTest::newRow("the caller gives up")
            << Script([](Scene &s) { s.offer(); s.deliver(s.frame(QStringLiteral("hangup"))); }) << ringing << CallState::Ended
            << CallEnd::Hangup << QStringList{stop, ringtone, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};
        QTest::newRow("a failing tone player changes nothing")
            << Script([](Scene &s) { s.me.tones.broken = true; s.offer(); }) << ringing << CallState::Incoming
            << CallEnd::None << none << none;
        QTest::newRow("no microphone when accepting: failed")
            << Script([](Scene &s) {
                   QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^call: accept: ")));
                   s.me.media.failCapture = true;
                   s.offer();
                   s.accept();
               })
            << ringing << CallState::Ended << CallEnd::Failed << QStringList{stop, ringtone, stop, stop, stop, endTone}
            << QStringList{QStringLiteral("cancel")};

        // Outgoing
        QTest::newRow("placing a call: ringback and the offer")
            << Script([](Scene &s) { s.call(); }) << QStringList{offerOut} << CallState::Outgoing << CallEnd::None
            << callingTones << none;
        QTest::newRow("caller 45 s sends hangup")
            << Script([](Scene &s) { s.call(); s.wait(44'999); QCOMPARE(s.me.call()->state(), CallState::Outgoing); s.wait(1); })
            << QStringList{offerOut, QStringLiteral("hangup")} << CallState::Ended << CallEnd::NoAnswer
            << QStringList{stop, ringback, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};
        QTest::newRow("the answer: connecting, own candidates in one burst")
            << Script([](Scene &s) { s.call(); s.answer(); QCOMPARE(s.me.call()->remoteDevice().value_or(QString()), QStringLiteral("b1")); })
            << QStringList{offerOut, ice1, ice1} << CallState::Connecting << CallEnd::None << callingTones << none;
        QTest::newRow("the answer cancels the 45 s timer")
            << Script([](Scene &s) { s.call(); s.answer(); s.wait(46'000); }) << QStringList{offerOut, ice1, ice1}
            << CallState::Connecting << CallEnd::None << callingTones << none;
        QTest::newRow("a second answer changes nothing")
            << Script([](Scene &s) {
                   s.call();
                   s.answer();
                   s.answer(QStringLiteral("b2"));
                   QCOMPARE(s.me.call()->remoteDevice().value_or(QString()), QStringLiteral("b1"));
                   QCOMPARE(s.me.connection()->log.count(QStringLiteral("remote answer")), 1);
               })
            << QStringList{offerOut, ice1, ice1} << CallState::Connecting << CallEnd::None << callingTones << none;
        QTest::newRow("the peer's accept (not self) changes nothing")
            << Script([](Scene &s) { s.call(); s.deliver(s.frame(QStringLiteral("accept"))); }) << QStringList{offerOut}
            << CallState::Outgoing << CallEnd::None << callingTones << none;
        QTest::newRow("connected: active, tones stopped, a code")
            << Script([](Scene &s) { s.call(); s.answer(); s.up(); QCOMPARE(s.me.call()->emoji().split(u' ').size(), 4); })
            << QStringList{offerOut, ice1, ice1} << CallState::Active << CallEnd::None << QStringList{stop, ringback, stop}
            << none;
        QTest::newRow("hanging up")
            << Script([](Scene &s) { s.call(); s.hangup(); }) << QStringList{offerOut, QStringLiteral("hangup")}
            << CallState::Ended << CallEnd::Hangup << QStringList{stop, ringback, stop, stop, endTone}
            << QStringList{QStringLiteral("cancel")};
        QTest::newRow("the connection fails")
            << Script([](Scene &s) { s.call(); s.answer(); s.me.connection()->fail(); settle(); })
            << QStringList{offerOut, ice1, ice1} << CallState::Ended << CallEnd::Failed
            << QStringList{stop, ringback, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};
        QTest::newRow("no microphone when calling: failed")
            << Script([](Scene &s) {
                   QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^call: start: ")));
                   s.me.media.failCapture = true;
                   s.call();
               })
            << none << CallState::Ended << CallEnd::Failed << QStringList{stop, ringback, stop, stop, endTone}
            << QStringList{QStringLiteral("cancel")};
        for (const auto &[op, reason] : std::initializer_list<std::pair<const char *, CallEnd>>{
                 {"busy", CallEnd::Busy}, {"offline", CallEnd::Offline}, {"forbidden", CallEnd::Forbidden},
                 {"reject", CallEnd::Rejected}, {"hangup", CallEnd::Hangup}}) {
            const QString name = QString::fromLatin1(op);
            QTest::addRow("\"%s\" from the peer", op)
                << Script([name](Scene &s) { s.call(); s.deliver(s.frame(name, Json(), QStringLiteral("b7"))); })
                << QStringList{offerOut} << CallState::Ended << reason << QStringList{stop, ringback, stop, stop, endTone}
                << QStringList{QStringLiteral("cancel")};
        }
        QTest::newRow("frames of another call change nothing")
            << Script([](Scene &s) {
                   s.call();
                   Json other = s.frame(QStringLiteral("hangup"));
                   other["call_id"] = "D";
                   s.deliver(other);
                   s.deliver(s.frame(QStringLiteral("dance")));
               })
            << QStringList{offerOut} << CallState::Outgoing << CallEnd::None << callingTones << none;

        // The peer's certificate against its description
        QTest::newRow("a certificate other than announced: failed, no code")
            << Script([](Scene &s) {
                   s.call();
                   s.answer();
                   fake_webrtc::FakePeerConnection stranger(nullptr, Json());
                   s.me.connection()->presentedPem = stranger.certificatePem;
                   s.up();
                   QCOMPARE(s.me.call()->emoji(), QString());
               })
            << QStringList{offerOut, ice1, ice1} << CallState::Ended << CallEnd::Failed
            << QStringList{stop, ringback, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};
        QTest::newRow("two fingerprints in the answer: failed")
            << Script([](Scene &s) {
                   s.call();
                   Json data = s.answerData();
                   data["sdp"] = data["sdp"].get<std::string>() + "a=fingerprint:sha-256 AB:CD\r\n";
                   s.deliver(s.frame(QStringLiteral("answer"), data));
                   s.up();
                   QCOMPARE(s.me.call()->emoji(), QString());
               })
            << QStringList{offerOut, ice1, ice1} << CallState::Ended << CallEnd::Failed
            << QStringList{stop, ringback, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};
        QTest::newRow("a re-offer with another fingerprint: failed")
            << Script([](Scene &s) {
                   s.call();
                   s.answer();
                   s.up();
                   fake_webrtc::FakePeerConnection stranger(nullptr, Json());
                   stranger.addTrack(std::make_shared<fake_webrtc::FakeTrack>(webrtc::TrackKind::Video), nullptr);
                   const auto offer = QCoro::waitFor(stranger.createOffer());
                   s.deliver(s.frame(QStringLiteral("offer"), Json{{"sdp", json::fromQString(offer.sdp)}, {"type", "offer"}, {"video", true}, {"renegotiate", true}}));
                   QVERIFY(!s.me.call()->remoteVideo());
               })
            << QStringList{offerOut, ice1, ice1} << CallState::Ended << CallEnd::Failed
            << QStringList{stop, ringback, stop, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};

        // A peer that went silent
        QTest::newRow("nothing from the peer for 15 s: failed")
            << Script([](Scene &s) {
                   s.call();
                   s.answer();
                   s.me.connection()->packetCount = 40;
                   s.up();
                   s.wait(14'999);
                   QCOMPARE(s.me.call()->state(), CallState::Active);
                   s.wait(1);
               })
            << QStringList{offerOut, ice1, ice1} << CallState::Ended << CallEnd::Failed
            << QStringList{stop, ringback, stop, stop, stop, endTone} << QStringList{QStringLiteral("cancel")};
        QTest::newRow("a peer that keeps sending stays")
            << Script([](Scene &s) {
                   s.call();
                   s.answer();
                   s.me.connection()->packetCount = 40;
                   s.me.connection()->packetsPerSample = 3;
                   s.up();
                   s.wait(120'000);
               })
            << QStringList{offerOut, ice1, ice1} << CallState::Active << CallEnd::None << QStringList{stop, ringback, stop}
            << none;
        QTest::newRow("without a packet count the rule is off")
            << Script([](Scene &s) { s.call(); s.answer(); s.up(); s.wait(120'000); })
            << QStringList{offerOut, ice1, ice1} << CallState::Active << CallEnd::None << QStringList{stop, ringback, stop}
            << none;

        // The end screen
        QTest::newRow("the 1600 ms clear spares a newer call")
            << Script([](Scene &s) {
                   s.call();
                   s.deliver(s.frame(QStringLiteral("busy")));
                   s.wait(800);
                   s.callId = QStringLiteral("D");
                   s.offer(QStringLiteral("D"));
                   s.wait(800);
                   QVERIFY(s.me.call());
                   QCOMPARE(s.me.call()->callId(), QStringLiteral("D"));
               })
            << QStringList{offerOut, QStringLiteral("ringing @b1")} << CallState::Incoming << CallEnd::None
            << QStringList{stop, ringback, stop, stop, endTone, stop, ringtone} << QStringList{QStringLiteral("cancel")};
    }

    void table()
    {
        QFETCH(Script, script);
        QFETCH(QStringList, frames);
        QFETCH(CallState, state);
        QFETCH(CallEnd, reason);
        QFETCH(QStringList, tones);
        QFETCH(QStringList, hooks);
        Scene scene;
        script(scene);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scene.me.sentSummary(), frames);
        if (Call *call = scene.me.call()) {
            QCOMPARE(call->state(), state);
            QCOMPARE(call->reason(), reason);
        }
        QCOMPARE(scene.me.tones.log, tones);
        QCOMPARE(scene.me.hooks, hooks);
    }

    // The frames' exact text: key order, "to_device" once known, "type" last.
    void exactFrames()
    {
        Scene scene;
        scene.offer();
        QCOMPARE(QString::fromUtf8(json::dump(scene.me.signalling->sent.at(0))),
                 QStringLiteral("{\"op\":\"ringing\",\"call_id\":\"C\",\"to\":\"bob\",\"to_device\":\"b1\",\"type\":\"call\"}"));
        scene.reject();
        QCOMPARE(QString::fromUtf8(json::dump(scene.me.signalling->sent.at(1))),
                 QStringLiteral("{\"op\":\"reject\",\"call_id\":\"C\",\"to\":\"bob\",\"to_device\":\"b1\",\"type\":\"call\"}"));

        Scene caller;
        caller.call(true);
        const Json offer = caller.me.signalling->sent.at(0);
        QCOMPARE(QString::fromUtf8(json::dump(offer)).left(80),
                 QStringLiteral("{\"op\":\"offer\",\"call_id\":\"%1\",\"to\":\"bob\",\"data\":{\"sdp\":\"v=0").arg(caller.callId).left(80));
        QVERIFY(QRegularExpression(QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"))
                    .match(caller.callId).hasMatch());
        QVERIFY(QString::fromUtf8(json::dump(offer["data"])).endsWith(QStringLiteral("\",\"type\":\"offer\",\"video\":true}")));
        QVERIFY(QString::fromUtf8(json::dump(offer)).endsWith(QStringLiteral("\"video\":true},\"type\":\"call\"}")));
    }

    void unknownCallerGetsPlaceholder()
    {
        Scene scene;
        scene.me.signalling->users.clear();
        scene.offer();
        QCOMPARE(scene.me.call()->peerId(), QStringLiteral("bob"));
        QCOMPARE(scene.me.call()->peerName(), QString(QChar(0x2026)));
        QCOMPARE(scene.me.call()->peerAvatar(), QString());
    }

    void startCallWhileLiveGivesNull()
    {
        Scene scene;
        scene.offer();
        const auto second = QCoro::waitFor(scene.me.manager->startCall(scene.me.signalling, UserProfile{}, false));
        QVERIFY(!second);
        QCOMPARE(scene.me.call()->callId(), QStringLiteral("C"));
        // During the end screen a new call starts at once.
        scene.reject();
        const auto third = QCoro::waitFor(scene.me.manager->startCall(scene.me.signalling, UserProfile{}, false));
        QVERIFY(third);
        QCOMPARE(scene.me.call(), third.get());
        scene.wait(CallManager::endedShownMs);
        QCOMPARE(scene.me.call(), third.get());
    }

    void withoutCallActionsDoNothing()
    {
        Scene scene;
        scene.accept();
        scene.reject();
        scene.hangup();
        QVERIFY(scene.me.signalling->sent.isEmpty());
        scene.call();
        scene.accept();
        scene.reject();
        QCOMPARE(scene.me.sentSummary(), QStringList{offerOut});
        QCOMPARE(scene.me.call()->state(), CallState::Outgoing);
    }

    void attachingTwiceDeliversOnce()
    {
        Scene scene;
        scene.me.manager->attachSignalling(scene.me.signalling);
        scene.offer();
        scene.deliver(scene.frame(QStringLiteral("hangup")));
        QCOMPARE(scene.me.tones.log.count(endTone), 1);
        QCOMPARE(scene.me.sentSummary(), QStringList{QStringLiteral("ringing @b1")});
        // Detached, frames no longer arrive.
        scene.me.manager->detachSignalling(scene.me.signalling.get());
        scene.callId = QStringLiteral("E");
        scene.offer(QStringLiteral("E"));
        QCOMPARE(scene.me.call()->callId(), QStringLiteral("C"));
    }

    void mediaFrameSetsRemoteVideo()
    {
        Scene scene;
        scene.call();
        scene.answer();
        scene.deliver(scene.frame(QStringLiteral("media"), Json{{"video", true}}));
        QVERIFY(scene.me.call()->remoteVideo());
        scene.deliver(scene.frame(QStringLiteral("media"), Json{{"video", true}}, QStringLiteral("b2")));
        scene.deliver(scene.frame(QStringLiteral("media"), Json{{"video", "false"}}, QStringLiteral("b2")));
        QVERIFY(scene.me.call()->remoteVideo());
        scene.deliver(scene.frame(QStringLiteral("media"), Json{{"video", 1}}));
        QVERIFY(!scene.me.call()->remoteVideo());
    }

    void reofferWithoutVideoKeepsRemoteVideo()
    {
        Scene scene;
        scene.offer(QStringLiteral("C"), true);
        scene.accept();
        QVERIFY(scene.me.call()->remoteVideo());
        const auto offer = QCoro::waitFor(scene.far.createOffer());
        QCoro::waitFor(scene.far.setLocalDescription(offer));
        scene.deliver(scene.frame(QStringLiteral("offer"),
                                  Json{{"sdp", json::fromQString(offer.sdp)}, {"type", "offer"}, {"video", false}, {"renegotiate", true}}));
        QVERIFY(scene.me.call()->remoteVideo());
        QCOMPARE(scene.me.sentSummary().filter(QStringLiteral("\"renegotiate\":true")).size(), 1);
    }

    // Remote candidates wait for the remote description and are then added in arrival order;
    // the callee adds them right after the offer, before it answers.
    void remoteCandidatesWaitForTheDescription()
    {
        Scene scene;
        scene.offer();
        scene.deliver(scene.frame(QStringLiteral("ice"), scene.iceData(4001)));
        scene.deliver(scene.frame(QStringLiteral("ice"), scene.iceData(4002)));
        scene.deliver(scene.frame(QStringLiteral("ice"), scene.iceData(4003), QStringLiteral("b2")));
        scene.accept();
        QCOMPARE(scene.me.connection()->log,
                 (QStringList{QStringLiteral("remote offer"), QStringLiteral("candidate 0"), QStringLiteral("candidate 0"),
                              QStringLiteral("local answer")}));
        QVERIFY(scene.me.connection()->addedCandidates.at(0).candidate.contains(QLatin1String(" 4001 ")));
        QVERIFY(scene.me.connection()->addedCandidates.at(1).candidate.contains(QLatin1String(" 4002 ")));
        // Later ones at once.
        scene.deliver(scene.frame(QStringLiteral("ice"), scene.iceData(4004)));
        QCOMPARE(scene.me.connection()->addedCandidates.size(), 3);

        // The caller: after its own early candidates went out.
        Scene caller;
        caller.call();
        caller.deliver(caller.frame(QStringLiteral("ice"), caller.iceData(5001)));
        QVERIFY(caller.me.connection()->addedCandidates.isEmpty());
        caller.answer();
        QCOMPARE(caller.me.connection()->log,
                 (QStringList{QStringLiteral("local offer"), QStringLiteral("remote answer"), QStringLiteral("candidate 0")}));
    }

    // A hang-up while the set-up waits (the ICE list, the peer connection, the devices) sends no
    // offer and leaves no device open.
    void endedDuringSetUp_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::addColumn<bool>("outgoing");
        for (const bool outgoing : {true, false}) {
            for (const char *stall : {"ice servers", "peer connection", "capture"})
                QTest::addRow("%s, %s", outgoing ? "calling" : "accepting", stall) << QString::fromLatin1(stall) << outgoing;
        }
    }

    void endedDuringSetUp()
    {
        QFETCH(QString, stall);
        QFETCH(bool, outgoing);
        Scene scene;
        auto gate = std::make_shared<Completion<void>>();
        if (stall == QLatin1String("ice servers"))
            scene.me.signalling->iceGate = gate;
        else if (stall == QLatin1String("peer connection"))
            scene.me.media.connectionGate = gate;
        else
            scene.me.media.captureGate = gate;
        if (outgoing) {
            scene.call();
        } else {
            scene.offer();
            scene.accept();
        }
        QCOMPARE(scene.me.call()->state(), outgoing ? CallState::Outgoing : CallState::Connecting);
        scene.hangup();
        gate->setValue();
        settle();
        QCOMPARE(scene.me.call()->reason(), CallEnd::Hangup);
        QCOMPARE(scene.me.media.openTracks(), 0);
        const QStringList expected = outgoing ? QStringList{QStringLiteral("hangup")}
                                              : QStringList{QStringLiteral("ringing @b1"), QStringLiteral("hangup @b1")};
        QCOMPARE(scene.me.sentSummary(), expected);
        QVERIFY(!scene.me.connection() || scene.me.connection()->closed);
        scene.wait(Call::outgoingRingMs);
        QCOMPARE(scene.me.signalling->sent.size(), outgoing ? 1 : 2);
    }

    void controls()
    {
        Scene scene;
        QCoro::waitFor(Call(QStringLiteral("X"), true, UserProfile{}, scene.me.signalling, CallState::Outgoing, false,
                            CallEnvironment{&scene.me.media, &scene.me.timers, &scene.me.timers.clock, {}})
                           .toggleVideo());
        QVERIFY(scene.me.media.captures.isEmpty()); // no peer connection: nothing
        scene.call();
        scene.answer();
        scene.up();
        Call *call = scene.me.call();
        call->toggleMute();
        call->toggleMute();
        QVERIFY(!call->muted());
        QVERIFY(call->localStream()->audioTracks().first()->enabled());
        // The camera cannot be opened: nothing sent, video stays off.
        scene.me.media.failCamera = true;
        const int sent = scene.me.signalling->sent.size();
        call->pressVideo();
        settle();
        QVERIFY(!call->video());
        QCOMPARE(scene.me.signalling->sent.size(), sent);
        QCOMPARE(call->durationMs(), 0);
        scene.wait(61'000);
        QCOMPARE(call->durationMs(), 61'000);
        QCOMPARE(call->startedAt(), QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC).toLocalTime());
    }
};

VARNEL_TEST(TestCallStates)
#include "test_call_states.moc"
