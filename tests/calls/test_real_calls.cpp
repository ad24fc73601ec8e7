// SPDX-License-Identifier: GPL-3.0-or-later
// Whole calls between two online sessions of the test server, each CallManager over the real
// GStreamer facility: synthetic sources, host candidates on 127.0.0.1 only, no STUN.
#include "async_test.h"
#include "browser_offers.h"
#include "call_test_rig.h"
#include "core/detach.h"
#include "core/time.h"
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "media/peer_connection.h"
#include "media/remote_track.h"
#include "media/sdp_codecs.h"
#include "online/online_repository_fixture.h"
#include "test_registry.h"

#include <QTest>

#include <atomic>
#include <optional>

using namespace call_test;

namespace {

// Connecting over loopback takes about a second; this bounds a failure, not the speed.
constexpr int connectTimeoutMs = 15000;

UserProfile profileOf(const TestAccount &account)
{
    UserProfile user;
    user.id = account.userId;
    user.username = account.username;
    user.displayName = account.username;
    return user;
}

// The real facility, counting what the call logic asked of it.
class CountingFacility final : public webrtc::Facility
{
public:
    explicit CountingFacility(int toneHz) : _real(media::MediaSources::synthetic(toneHz)) { }

    QCoro::Task<std::unique_ptr<webrtc::PeerConnection>> createPeerConnection(Json configuration,
                                                                              webrtc::PeerOptions options) override
    {
        ++connectionsMade;
        return _real.createPeerConnection(std::move(configuration), std::move(options));
    }
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> capture(webrtc::CaptureRequest request) override
    {
        ++captures;
        if (const Gate gate = request.audio ? nullptr : cameraGate)
            co_await gate->ready();
        co_return co_await _real.capture(request);
    }
    std::shared_ptr<webrtc::MediaStream> emptyStream(QString label) override { return _real.emptyStream(std::move(label)); }
    std::unique_ptr<webrtc::VideoRenderer> createRenderer() override { return _real.createRenderer(); }

    int connectionsMade = 0;
    int captures = 0;
    // Set: a camera opened later in the call waits for it.
    Gate cameraGate;

private:
    media::Facility _real;
};

// A CallManager on real timers over the real facility, with a tone of its own pitch, attached
// to one online session for its lifetime.
struct RealRig
{
    RealRig(OnlineRepository &online, int toneHz, webrtc::PeerOptions options = {}) : session(online), facility(toneHz)
    {
        CallEnvironment environment;
        environment.media = &facility;
        environment.timers = &CallTimerSource::qt();
        environment.clock = &Clock::system();
        environment.peerOptions = std::move(options);
        environment.peerOptions.localAddresses = {QStringLiteral("127.0.0.1")};
        manager = std::make_unique<CallManager>(environment, tones);
        manager->attach(session);
    }
    ~RealRig() { manager->detach(session); }

    QCoro::Task<std::shared_ptr<Call>> dial(const TestAccount &callee, bool video)
    {
        return manager->startCall(manager->signallingOf(session), profileOf(callee), video);
    }

    Call *call() const { return manager->current(); }
    media::PeerConnection *peer() const
    {
        return call() ? dynamic_cast<media::PeerConnection *>(call()->peerConnection()) : nullptr;
    }
    double remoteLevel() const { return peer() ? peer()->remoteAudioLevel() : -200; }

    OnlineRepository &session;
    CountingFacility facility;
    RecordingTones tones;
    std::unique_ptr<CallManager> manager;
};

// The peer's video track the call shows, once it has one.
std::shared_ptr<webrtc::MediaTrack> shownRemoteVideo(const RealRig &rig)
{
    const webrtc::VideoRenderer *renderer = rig.call() ? rig.call()->remoteRenderer() : nullptr;
    const auto stream = renderer ? renderer->stream() : nullptr;
    return stream && !stream->videoTracks().isEmpty() ? stream->videoTracks().first() : nullptr;
}

// Counts the frames decoded from a remote video track from now on.
std::shared_ptr<std::atomic<int>> countFrames(const webrtc::MediaTrack &track)
{
    auto frames = std::make_shared<std::atomic<int>>(0);
    dynamic_cast<const media::SampleSource &>(track).samples()->attach([frames](GstSample *) { ++*frames; });
    return frames;
}

} // namespace

class TestRealCalls : public QObject, TwoDevices
{
    Q_OBJECT

    std::unique_ptr<RealRig> aliceRig;
    std::unique_ptr<RealRig> bobRig;

    // Alice calls Bob, Bob accepts; both active. Callers stop when it failed.
    void connect(bool video)
    {
        const auto placed = QCoro::waitFor(aliceRig->dial(bob->account(), video));
        QVERIFY(placed);
        QTRY_VERIFY(aliceRig->peer());
        QTRY_VERIFY(bobRig->call() && bobRig->call()->state() == CallState::Incoming);
        QCoro::waitFor(bobRig->manager->accept());
        QVERIFY(bobRig->peer());
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->call()->state() == CallState::Active, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->call()->state() == CallState::Active, connectTimeoutMs);
    }

    // Offers Alice's device handed to the server for one call.
    int offersSent(const QString &callId) const
    {
        int count = 0;
        for (const ReceivedFrame &frame : server->receivedFrames()) {
            if (frame.deviceId == alice->account().deviceId && frame.frame.value("op", "") == "offer"
                && frame.frame.value("call_id", "") == callId.toStdString())
                ++count;
        }
        return count;
    }

    // The peer's renegotiation offers for the current call that reached the server.
    int reoffersFrom(const TestAccount &account) const
    {
        int count = 0;
        for (const ReceivedFrame &frame : server->receivedFrames()) {
            if (frame.deviceId == account.deviceId && frame.frame.value("op", "") == "offer"
                && frame.frame.contains("data") && frame.frame["data"].value("renegotiate", false))
                ++count;
        }
        return count;
    }

    // Frames of the peer's video reach the call's remote view.
    static void framesArrive(const RealRig &receiver)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shownRemoteVideo(receiver), connectTimeoutMs);
        const auto frames = countFrames(*shownRemoteVideo(receiver));
        QTRY_VERIFY_WITH_TIMEOUT(*frames > 0, connectTimeoutMs);
    }

    // Each end that turned video on shows its preview, and the other end its frames.
    void videoShownWhereSent(bool byCaller, bool byCallee)
    {
        for (RealRig *sender : {aliceRig.get(), bobRig.get()}) {
            RealRig &receiver = sender == aliceRig.get() ? *bobRig : *aliceRig;
            const bool sends = sender == aliceRig.get() ? byCaller : byCallee;
            QCOMPARE(sender->call()->video(), sends);
            if (!sends)
                continue;
            QVERIFY(sender->call()->localShown());
            QTRY_VERIFY_WITH_TIMEOUT(receiver.call()->remoteVideo(), connectTimeoutMs);
            framesArrive(receiver);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(receiver.call()->remoteShown());
        }
    }

    // Ends from Alice's side; Bob's ends too and every pipeline goes.
    void hangUpAndCheckReleased()
    {
        QCoro::waitFor(aliceRig->manager->hangup());
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->call() && bobRig->call()->ended(), connectTimeoutMs);
        QCOMPARE(bobRig->call()->reason(), CallEnd::Hangup);
        QTRY_VERIFY(!aliceRig->call() && !bobRig->call());
        QTRY_COMPARE(media::livePipelines(), 0);
    }

private Q_SLOTS:
    void init()
    {
        startDevices();
        server->setIceServers(Json::array());
        server->createDirectChat(alice->account(), bob->account());
        aliceRig = std::make_unique<RealRig>(alice->repo(), 440);
        bobRig = std::make_unique<RealRig>(bob->repo(), 660);
    }

    void cleanup()
    {
        aliceRig.reset();
        bobRig.reset();
        stopDevices();
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    void voiceCallCarriesSoundBothWaysAndMuteSilencesIt()
    {
        connect(false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!aliceRig->call()->emoji().isEmpty());
        QCOMPARE(aliceRig->call()->emoji(), bobRig->call()->emoji());
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->remoteLevel() > -40, connectTimeoutMs);

        aliceRig->call()->toggleMute();
        QVERIFY(aliceRig->call()->muted());
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->remoteLevel() < -60, 1000);
        // Bob's sound still reaches Alice.
        QVERIFY(aliceRig->remoteLevel() > -40);
        aliceRig->call()->toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->remoteLevel() > -40, connectTimeoutMs);

        // Muting the playback of Bob's track silences what Alice hears, not what she sends.
        const auto heard = aliceRig->call()->remoteRenderer()->stream()->audioTracks();
        QCOMPARE(heard.size(), 1);
        heard.first()->setEnabled(false);
        QVERIFY(!heard.first()->enabled());
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() < -60, connectTimeoutMs);
        QVERIFY(bobRig->remoteLevel() > -40);
        heard.first()->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);

        hangUpAndCheckReleased();
    }

    // Video turned on after the start: a renegotiation, then frames at the other end. Both at
    // once crosses two offers.
    void videoTurnedOnLaterReachesThePeer_data()
    {
        QTest::addColumn<bool>("byCaller");
        QTest::addColumn<bool>("byCallee");
        // The callee's offer reaches the caller before the caller's camera is open.
        QTest::addColumn<bool>("callerCameraLate");
        QTest::newRow("caller") << true << false << false;
        QTest::newRow("callee") << false << true << false;
        QTest::newRow("both at once") << true << true << false;
        QTest::newRow("both, the caller's camera late") << true << true << true;
    }

    void videoTurnedOnLaterReachesThePeer()
    {
        QFETCH(bool, byCaller);
        QFETCH(bool, byCallee);
        QFETCH(bool, callerCameraLate);
        connect(false);
        if (QTest::currentTestFailed())
            return;
        if (callerCameraLate)
            aliceRig->facility.cameraGate = makeGate();
        // Both started before either is awaited, so that both offers are out at once.
        std::optional<QCoro::Task<QString>> callerTurns;
        std::optional<QCoro::Task<QString>> calleeTurns;
        if (byCaller)
            callerTurns.emplace(describeOutcome(aliceRig->call()->toggleVideo()));
        if (byCallee)
            calleeTurns.emplace(describeOutcome(bobRig->call()->toggleVideo()));
        if (callerCameraLate) {
            QTRY_VERIFY_WITH_TIMEOUT(reoffersFrom(bob->account()) > 0, connectTimeoutMs);
            aliceRig->facility.cameraGate->setValue();
        }
        if (callerTurns)
            QCOMPARE(QCoro::waitFor(std::move(*callerTurns)), QStringLiteral("done"));
        if (calleeTurns)
            QCOMPARE(QCoro::waitFor(std::move(*calleeTurns)), QStringLiteral("done"));
        videoShownWhereSent(byCaller, byCallee);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(aliceRig->call()->state(), CallState::Active);
        QCOMPARE(bobRig->call()->state(), CallState::Active);
        hangUpAndCheckReleased();
    }

    // Video pressed in a voice call before the answer: by the caller while it rings, by the
    // callee before accepting, or both. Once connected the far side shows it; nothing hangs.
    void videoPressedBeforeTheAnswerReachesThePeer_data()
    {
        QTest::addColumn<bool>("byCaller");
        QTest::addColumn<bool>("byCallee");
        QTest::newRow("caller while ringing") << true << false;
        QTest::newRow("callee before accepting") << false << true;
        QTest::newRow("both") << true << true;
    }

    void videoPressedBeforeTheAnswerReachesThePeer()
    {
        QFETCH(bool, byCaller);
        QFETCH(bool, byCallee);
        QVERIFY(QCoro::waitFor(aliceRig->dial(bob->account(), false)));
        QTRY_VERIFY(aliceRig->peer());
        QTRY_VERIFY(bobRig->call() && bobRig->call()->state() == CallState::Incoming);
        if (byCaller)
            QCOMPARE(outcomeOf(aliceRig->call()->toggleVideo()), QStringLiteral("done"));
        if (byCallee)
            QCOMPARE(outcomeOf(bobRig->call()->toggleVideo()), QStringLiteral("done"));
        QCOMPARE(outcomeOf(bobRig->manager->accept()), QStringLiteral("done"));
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->call()->state() == CallState::Active, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->call()->state() == CallState::Active, connectTimeoutMs);
        videoShownWhereSent(byCaller, byCallee);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->remoteLevel() > -40, connectTimeoutMs);
        hangUpAndCheckReleased();
    }

    // A video call from the start: frames both ways without any renegotiation.
    void videoCallShowsFramesBothWays()
    {
        connect(true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(aliceRig->call()->remoteVideo());
        QVERIFY(bobRig->call()->remoteVideo());
        framesArrive(*aliceRig);
        framesArrive(*bobRig);
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);
        hangUpAndCheckReleased();
    }

    // Alice's offers number Opus and VP8 as a browser might: Bob answers and sends with her
    // numbers, and sound and pictures go both ways.
    void calleeTakesTheCallersPayloadNumbers()
    {
        webrtc::PeerOptions browserLike;
        browserLike.opusPayloadType = 109;
        browserLike.vp8PayloadType = 120;
        aliceRig = std::make_unique<RealRig>(alice->repo(), 440, browserLike);
        connect(true);
        if (QTest::currentTestFailed())
            return;
        for (const RealRig *rig : {aliceRig.get(), bobRig.get()}) {
            const auto sections = media::mediaSections(rig->peer()->localDescription()->sdp);
            QCOMPARE(sections.size(), 2);
            QCOMPARE(sections[0].codecs.first().payloadType, 109);
            QCOMPARE(sections[0].codecs.first().name.toUpper(), QStringLiteral("OPUS"));
            QCOMPARE(sections[1].codecs.first().payloadType, 120);
            QCOMPARE(sections[1].codecs.first().name.toUpper(), QStringLiteral("VP8"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->remoteLevel() > -40, connectTimeoutMs);
        framesArrive(*aliceRig);
        framesArrive(*bobRig);
        hangUpAndCheckReleased();
    }

    // A browser's offer Bob cannot send to (no Opus) rings, and accepting it ends the call
    // failed with the reason in the debug output; nothing stays open and the next call works.
    void anOfferWithoutOpusFailsAtAccept()
    {
        using namespace browser_offers;
        const Section noOpus {QStringLiteral("audio"), QStringLiteral("9 0"),
                              {QStringLiteral("rtpmap:9 G722/8000"), QStringLiteral("rtpmap:0 PCMU/8000")}};
        Json data = Json::object();
        data["sdp"] = json::fromQString(offerText({noOpus}));
        data["type"] = "offer";
        data["video"] = false;
        Json offer = Json::object();
        offer["op"] = "offer";
        offer["call_id"] = "4f0c2a51-8d7e-4b6a-9c1f-2e3d4a5b6c7d";
        offer["to"] = json::fromQString(bob->account().userId);
        offer["data"] = data;
        QVERIFY(aliceRig->manager->signallingOf(alice->repo())->sendCall(offer));
        QTRY_VERIFY(bobRig->call() && bobRig->call()->state() == CallState::Incoming);
        QTest::ignoreMessage(QtDebugMsg, "call: accept: MediaError(no_opus)");
        QCoro::waitFor(bobRig->manager->accept());
        QVERIFY(bobRig->call()->ended());
        QCOMPARE(bobRig->call()->reason(), CallEnd::Failed);
        QTRY_VERIFY(!bobRig->call());
        QTRY_COMPARE(media::livePipelines(), 0);

        connect(false);
        if (QTest::currentTestFailed())
            return;
        hangUpAndCheckReleased();
    }

    // Bob's connection stops without a word: nothing reaches Alice any more, and once that has
    // lasted the silence limit her call ends failed.
    void aPeerThatFallsSilentFailsTheCall()
    {
        connect(false);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);
        bobRig->call()->peerConnection()->close();
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->call() && aliceRig->call()->ended(), Call::silentPeerMs + connectTimeoutMs);
        QCOMPARE(aliceRig->call()->reason(), CallEnd::Failed);
        QCoro::waitFor(bobRig->manager->hangup());
        QTRY_VERIFY(!aliceRig->call() && !bobRig->call());
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    // Both of Bob's devices ring; the one that answers carries the call, the other stops.
    void answeredOnAnotherDevice()
    {
        const auto laptop = std::make_unique<RepoDevice>(*server, server->addDevice(bob->account()));
        laptop->startAndSync();
        QTRY_COMPARE(server->openWebSockets(bob->account().userId), 2);
        RealRig laptopRig(laptop->repo(), 550);
        QVERIFY(QCoro::waitFor(aliceRig->dial(bob->account(), false)));
        QTRY_VERIFY(bobRig->call() && bobRig->call()->state() == CallState::Incoming);
        QTRY_VERIFY(laptopRig.call() && laptopRig.call()->state() == CallState::Incoming);
        QCoro::waitFor(laptopRig.manager->accept());
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->call() && bobRig->call()->ended(), connectTimeoutMs);
        QCOMPARE(bobRig->call()->reason(), CallEnd::Elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->call()->state() == CallState::Active, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(laptopRig.call()->state() == CallState::Active, connectTimeoutMs);
        QCOMPARE(aliceRig->call()->remoteDevice().value_or(QString()), laptop->account().deviceId);
        QCOMPARE(aliceRig->call()->emoji(), laptopRig.call()->emoji());
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->remoteLevel() > -40, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(laptopRig.remoteLevel() > -40, connectTimeoutMs);
        QCOMPARE(bobRig->facility.connectionsMade, 0);
        QCoro::waitFor(aliceRig->manager->hangup());
        QTRY_VERIFY_WITH_TIMEOUT(laptopRig.call() && laptopRig.call()->ended(), connectTimeoutMs);
        QCOMPARE(laptopRig.call()->reason(), CallEnd::Hangup);
        QTRY_VERIFY(!aliceRig->call() && !laptopRig.call());
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    // The server's refusals end the call with their reason; what was opened for it is closed.
    void callsTheServerRefuses_data()
    {
        QTest::addColumn<bool>("contact");
        QTest::addColumn<CallEnd>("reason");
        QTest::newRow("offline") << true << CallEnd::Offline;
        QTest::newRow("forbidden") << false << CallEnd::Forbidden;
    }

    void callsTheServerRefuses()
    {
        QFETCH(bool, contact);
        QFETCH(CallEnd, reason);
        const auto dave = RepoDevice::started(*server, QStringLiteral("dave"));
        if (contact)
            server->createDirectChat(alice->account(), dave->account());
        dave->close();
        QVERIFY(QCoro::waitFor(aliceRig->dial(dave->account(), false)));
        QTRY_VERIFY_WITH_TIMEOUT(aliceRig->call() && aliceRig->call()->ended(), connectTimeoutMs);
        QCOMPARE(aliceRig->call()->reason(), reason);
        QTRY_VERIFY(!aliceRig->call());
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    // A server in the middle names its own certificate in both descriptions: each end finds the
    // peer's real certificate does not match and the call fails, with no code shown; without
    // the rewriting the next call works.
    void aRewrittenFingerprintFailsTheCall()
    {
        server->rewriteCallFingerprints(QStringLiteral(
            "5C:0D:93:1E:A8:47:F2:66:3B:D9:10:C4:7E:85:2A:F1:09:B6:D3:58:6F:E4:21:9A:CB:30:77:1D:E8:4C:95:A2"));
        QVERIFY(QCoro::waitFor(aliceRig->dial(bob->account(), false)));
        QTRY_VERIFY(bobRig->call() && bobRig->call()->state() == CallState::Incoming);
        QCoro::waitFor(bobRig->manager->accept());
        for (RealRig *rig : {aliceRig.get(), bobRig.get()}) {
            QTRY_VERIFY_WITH_TIMEOUT(rig->call() && rig->call()->ended(), connectTimeoutMs);
            QCOMPARE(rig->call()->reason(), CallEnd::Failed);
            QVERIFY(rig->call()->emoji().isEmpty());
        }
        QTRY_VERIFY(!aliceRig->call() && !bobRig->call());
        QTRY_COMPARE(media::livePipelines(), 0);

        server->rewriteCallFingerprints(QString());
        connect(false);
        if (QTest::currentTestFailed())
            return;
        hangUpAndCheckReleased();
    }

    // A third user calling Bob during the call hears "busy"; the call goes on.
    void secondCallerGetsBusy()
    {
        connect(false);
        if (QTest::currentTestFailed())
            return;
        const auto carol = RepoDevice::started(*server, QStringLiteral("carol"));
        server->createDirectChat(carol->account(), bob->account());
        RealRig carolRig(carol->repo(), 880);
        QCoro::waitFor(carolRig.dial(bob->account(), false));
        QTRY_VERIFY_WITH_TIMEOUT(carolRig.call() && carolRig.call()->ended(), connectTimeoutMs);
        QCOMPARE(carolRig.call()->reason(), CallEnd::Busy);
        QCOMPARE(bobRig->call()->state(), CallState::Active);
        QCOMPARE(bobRig->call()->peerId(), alice->account().userId);
        QTRY_VERIFY(!carolRig.call());
        QTRY_VERIFY_WITH_TIMEOUT(bobRig->remoteLevel() > -40, connectTimeoutMs);
        hangUpAndCheckReleased();
    }

    // A hangup while the ICE list is still being fetched: no offer goes out, nothing is opened,
    // also once the list arrives; a call after it works.
    void hangupWhileTheIceRequestWaits()
    {
        server->failRequests("GET", QStringLiteral("/api/v1/calls/ice"), ServerFault::Hold);
        detach(aliceRig->dial(bob->account(), false));
        QTRY_VERIFY(aliceRig->call());
        QTRY_COMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/calls/ice")).size(), 1);
        const QString firstCall = aliceRig->call()->callId();
        QCoro::waitFor(aliceRig->manager->hangup());
        QVERIFY(aliceRig->call()->ended());
        server->releaseHeld();
        QTRY_VERIFY(!aliceRig->call());

        // The held answer came back before this call's own list.
        connect(false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(offersSent(firstCall), 0);
        QCOMPARE(aliceRig->facility.captures, 1);
        QCOMPARE(aliceRig->facility.connectionsMade, 1);
        QVERIFY(!bobRig->call() || bobRig->call()->callId() != firstCall);
        hangUpAndCheckReleased();
    }
};

VARNEL_TEST(TestRealCalls)
#include "test_real_calls.moc"
