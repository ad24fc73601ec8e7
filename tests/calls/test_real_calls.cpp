// SPDX-License-Identifier: GPL-3.0-or-later
// Whole calls between two online sessions of the test server, each CallManager over the real
// GStreamer facility: synthetic sources, host candidates on 127.0.0.1 only, no STUN.
#include "call_test_rig.h"
#include "core/detach.h"
#include "core/time.h"
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "media/peer_connection.h"
#include "media/remote_track.h"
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
        return _real.capture(request);
    }
    std::shared_ptr<webrtc::MediaStream> emptyStream(QString label) override { return _real.emptyStream(std::move(label)); }
    std::unique_ptr<webrtc::VideoRenderer> createRenderer() override { return _real.createRenderer(); }

    int connectionsMade = 0;
    int captures = 0;

private:
    media::Facility _real;
};

// A CallManager on real timers over the real facility, with a tone of its own pitch, attached
// to one online session for its lifetime.
struct RealRig
{
    RealRig(OnlineRepository &online, int toneHz) : session(online), facility(toneHz)
    {
        CallEnvironment environment;
        environment.media = &facility;
        environment.timers = &CallTimerSource::qt();
        environment.clock = &Clock::system();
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

    // Frames of the peer's video reach the call's remote view.
    static void framesArrive(const RealRig &receiver)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shownRemoteVideo(receiver), connectTimeoutMs);
        const auto frames = countFrames(*shownRemoteVideo(receiver));
        QTRY_VERIFY_WITH_TIMEOUT(*frames > 0, connectTimeoutMs);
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

        hangUpAndCheckReleased();
    }

    // Video turned on after the start: a renegotiation, then frames at the other end. Both at
    // once crosses two offers.
    void videoTurnedOnLaterReachesThePeer_data()
    {
        QTest::addColumn<bool>("byCaller");
        QTest::addColumn<bool>("byCallee");
        QTest::newRow("caller") << true << false;
        QTest::newRow("callee") << false << true;
        QTest::newRow("both at once") << true << true;
    }

    void videoTurnedOnLaterReachesThePeer()
    {
        QFETCH(bool, byCaller);
        QFETCH(bool, byCallee);
        connect(false);
        if (QTest::currentTestFailed())
            return;
        std::optional<QCoro::Task<void>> callerTurns;
        std::optional<QCoro::Task<void>> calleeTurns;
        if (byCaller)
            callerTurns.emplace(aliceRig->call()->toggleVideo());
        if (byCallee)
            calleeTurns.emplace(bobRig->call()->toggleVideo());
        if (callerTurns)
            QCoro::waitFor(std::move(*callerTurns));
        if (calleeTurns)
            QCoro::waitFor(std::move(*calleeTurns));
        for (RealRig *sender : {aliceRig.get(), bobRig.get()}) {
            RealRig &receiver = sender == aliceRig.get() ? *bobRig : *aliceRig;
            const bool sends = sender == aliceRig.get() ? byCaller : byCallee;
            QCOMPARE(sender->call()->video(), sends);
            if (!sends)
                continue;
            QVERIFY(sender->call()->localShown());
            QTRY_VERIFY_WITH_TIMEOUT(receiver.call()->remoteVideo(), connectTimeoutMs);
            framesArrive(receiver);
            QVERIFY(receiver.call()->remoteShown());
        }
        QCOMPARE(aliceRig->call()->state(), CallState::Active);
        QCOMPARE(bobRig->call()->state(), CallState::Active);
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
