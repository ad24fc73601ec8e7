// SPDX-License-Identifier: GPL-3.0-or-later
// Two users call each other from their direct chat over the test server, with real peer
// connections on 127.0.0.1 and synthetic microphones and cameras. Ann uses the window; Bob's
// side is a second CallManager in this process, driven through its API (a second window would
// double the cost of every step and add nothing the first one does not show).
#include "journey/journey_harness.h"
#include "online/online_repository_fixture.h"
#include "test_registry.h"

#include "calls/call.h"
#include "calls/call_manager.h"
#include "calls/call_test_rig.h"
#include "calls/call_timers.h"
#include "i18n.h"
#include "media/facility.h"
#include "media/gst_runtime.h"
#include "ui/app_window.h"
#include "ui/calls/app_calls.h"
#include "ui/calls/call_seams.h"

#include <QQuickItem>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

namespace {

// Connecting over loopback takes about a second; this bounds a failure, not the speed.
constexpr int connectTimeoutMs = 20000;

QString t(const char *key)
{
    return I18n::instance().t(QString::fromLatin1(key));
}

UserProfile profileOf(const TestAccount &account, const QString &name)
{
    UserProfile user;
    user.id = account.userId;
    user.username = account.username;
    user.displayName = name;
    return user;
}

// Bob's calls: his own manager over his session, another pitch, real timers.
struct FarEnd
{
    explicit FarEnd(OnlineRepository &online) : session(online)
    {
        manager = std::make_unique<CallManager>(call_test::loopbackEnvironment(facility), tones);
        manager->attach(session);
    }
    ~FarEnd() { manager->detach(session); }

    Call *call() const { return manager->current(); }

    OnlineRepository &session;
    media::Facility facility{media::MediaSources::synthetic(660)};
    call_test::RecordingTones tones;
    std::unique_ptr<CallManager> manager;
};

std::shared_ptr<CallSeams> syntheticSeams()
{
    auto seams = std::make_shared<CallSeams>();
    seams->media = std::make_shared<media::Facility>(media::MediaSources::synthetic(440));
    seams->tones = std::make_shared<call_test::RecordingTones>();
    seams->localAddresses = {u"127.0.0.1"_s};
    return seams;
}

// Ann signed in, her direct chat with Bob open.
struct CallJourney
{
    CallJourney() : journey({.withServer = true, .calls = syntheticSeams()})
    {
        TestServer &server = journey.server();
        ann = server.createAccount(u"ann"_s, u"pw-ann"_s, u"Ann Lee"_s);
        bob = RepoDevice::started(server, u"bob"_s);
        far = std::make_unique<FarEnd>(bob->repo());
    }

    bool openChat()
    {
        if (!journey.start() || !journey.waitForShown(u"welcomeScreen"_s) || !journey.click(u"modeOnline"_s)
            || !journey.waitForShown(u"loginScreen"_s) || !journey.typeInto(u"serverField"_s, journey.server().baseUrl())
            || !journey.typeInto(u"usernameField"_s, u"ann"_s) || !journey.typeInto(u"passwordField"_s, u"pw-ann"_s))
            return false;
        journey.press(Qt::Key_Return);
        if (!journey.waitForShown(u"homeScreen"_s))
            return false;
        chat = journey.server().createDirectChat(ann, bob->account());
        return journey.waitForShown(u"homeChat_"_s + chat) && journey.click(u"homeChat_"_s + chat)
            && journey.waitForShown(u"chatCallAudio"_s);
    }

    Call *annCall() { return journey.app().calls().manager().current(); }

    Journey journey;
    TestAccount ann;
    std::unique_ptr<RepoDevice> bob;
    std::unique_ptr<FarEnd> far;
    QString chat;
};

} // namespace

class TestJourneyCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void bobCallsAnnAnswersSeesTheCodeTurnsVideoOnMinimisesAndHangsUp()
    {
        CallJourney scene;
        Journey &journey = scene.journey;
        JOURNEY_VERIFY(journey, scene.openChat());

        // Bob calls: Ann's window rings full screen, without a way to minimise it.
        const auto placed = QCoro::waitFor(scene.far->manager->startCall(
            scene.far->manager->signallingOf(scene.bob->repo()), profileOf(scene.ann, u"Ann Lee"_s), false));
        QVERIFY(placed);
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, t("call_incoming")));
        QCOMPARE(journey.text(u"callName"_s), scene.bob->account().username);
        QVERIFY(!journey.isShown(u"callMinimize"_s));

        QVERIFY(journey.click(u"callAccept"_s));
        QTRY_VERIFY_WITH_TIMEOUT(scene.annCall()->state() == CallState::Active, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(scene.far->call()->state() == CallState::Active, connectTimeoutMs);
        // Both see the running time and the same four emoji.
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, u"0:00"_s));
        journey.clock().advance(7000);
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, u"0:07"_s));
        QTRY_VERIFY(!scene.far->call()->emoji().isEmpty());
        JOURNEY_VERIFY(journey, journey.waitForText(u"callEmoji"_s, scene.far->call()->emoji()));
        QVERIFY(journey.isShown(u"callE2e"_s));

        QVERIFY(journey.click(u"callMuteButton"_s));
        QTRY_VERIFY(scene.annCall()->muted());

        // Video on: her own preview paints frames, and Bob receives her video.
        QVERIFY(journey.click(u"callVideoButton"_s));
        QTRY_VERIFY_WITH_TIMEOUT(scene.far->call()->remoteVideo(), connectTimeoutMs);
        QVideoSink bobSees;
        scene.far->call()->remoteRenderer()->setVideoSink(&bobSees);
        QTRY_VERIFY_WITH_TIMEOUT(bobSees.videoFrame().isValid(), connectTimeoutMs);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"callLocalPreview"_s));
        QTRY_VERIFY(journey.find(u"callLocalPreview"_s)->property("hasFrame").toBool());
        scene.far->call()->remoteRenderer()->setVideoSink(nullptr);

        // Minimised: the chat is usable below the bar; the bar brings the call back.
        QVERIFY(journey.click(u"callMinimize"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"callBar"_s));
        QVERIFY(!journey.isShown(u"callScreen"_s));
        QVERIFY(journey.isShown(u"chatCallAudio"_s));
        QCOMPARE(journey.text(u"callBarText"_s), scene.bob->account().username + u" \u00B7 0:07"_s);
        QVERIFY(journey.click(u"callBar"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"callScreen"_s));

        QVERIFY(journey.click(u"callEndButton"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, t("call_ended")));
        QTRY_VERIFY(scene.far->call()->ended());
        QCOMPARE(scene.far->call()->reason(), CallEnd::Hangup);
        QVERIFY(journey.waitUntilGone(u"callScreen"_s));
    }

    void annCallsFromTheChatHeaderAndBobAnswers()
    {
        CallJourney scene;
        Journey &journey = scene.journey;
        JOURNEY_VERIFY(journey, scene.openChat());

        QVERIFY(journey.click(u"chatCallAudio"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, t("call_ringing")));
        QTRY_VERIFY(scene.far->call() && scene.far->call()->state() == CallState::Incoming);
        QCOMPARE(scene.far->call()->peerId(), scene.ann.userId);
        QCOMPARE(scene.far->tones.log.last(), u"loop sounds/ringtone.wav 0.9"_s);

        // A second press while the call is live says so and changes nothing.
        QVERIFY(journey.click(u"callMinimize"_s));
        QVERIFY(journey.click(u"chatCallAudio"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"snackText"_s, t("call_already")));
        QVERIFY(journey.click(u"callBar"_s));

        QCoro::waitFor(scene.far->manager->accept());
        QTRY_VERIFY_WITH_TIMEOUT(scene.annCall()->state() == CallState::Active, connectTimeoutMs);
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, u"0:00"_s));
        QCoro::waitFor(scene.far->manager->hangup());
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, t("call_ended")));
        QVERIFY(journey.waitUntilGone(u"callScreen"_s));
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    // A call rings over the lock screen: Ann answers without unlocking; minimised, the lock
    // screen is what shows below the bar; after the hang-up it is still there.
    void incomingCallOverTheLockScreen()
    {
        CallJourney scene;
        Journey &journey = scene.journey;
        JOURNEY_VERIFY(journey, scene.openChat());
        QCoro::waitFor(journey.state().setPin(u"2468"_s));
        journey.state().lockNow();
        JOURNEY_VERIFY(journey, journey.waitForShown(u"lockScreen"_s));

        const auto placed = QCoro::waitFor(scene.far->manager->startCall(
            scene.far->manager->signallingOf(scene.bob->repo()), profileOf(scene.ann, u"Ann Lee"_s), false));
        QVERIFY(placed);
        JOURNEY_VERIFY(journey, journey.waitForText(u"callStatus"_s, t("call_incoming")));
        QVERIFY(journey.click(u"callAccept"_s));
        QTRY_VERIFY_WITH_TIMEOUT(scene.annCall()->state() == CallState::Active, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(scene.far->call()->state() == CallState::Active, connectTimeoutMs);

        QVERIFY(journey.click(u"callMinimize"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"callBar"_s));
        QVERIFY(journey.isShown(u"lockScreen"_s));
        QVERIFY(!journey.isShown(u"homeScreen"_s));
        QVERIFY(journey.click(u"callBar"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"callScreen"_s));

        QVERIFY(journey.click(u"callEndButton"_s));
        QTRY_VERIFY(scene.far->call()->ended());
        QCOMPARE(scene.far->call()->reason(), CallEnd::Hangup);
        QVERIFY(journey.waitUntilGone(u"callScreen"_s));
        QVERIFY(journey.isShown(u"lockScreen"_s));
        QVERIFY(!journey.isShown(u"homeScreen"_s));
        QTRY_COMPARE(media::livePipelines(), 0);
    }
};

VARNEL_TEST(TestJourneyCall)
#include "test_journey_call.moc"
