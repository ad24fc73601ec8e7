// SPDX-License-Identifier: GPL-3.0-or-later
// The call overlay over a real CallManager: the rings, the answer, the running time, the check
// code, the controls, minimising to the bar and back, and the end.
#include "call_overlay_window.h"
#include "test_registry.h"

#include "i18n.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString t(const char *key)
{
    return I18n::instance().t(QString::fromLatin1(key));
}

} // namespace

#define OVERLAY_VERIFY_SHOWN(shown) QVERIFY2((shown).root && (shown).exposed, qPrintable((shown).warnings.join(u'\n')))

class TestCallOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anIncomingCallRingsFullScreenIsAnsweredMinimisedAndEnds()
    {
        CallOverlayWindow shown;
        OVERLAY_VERIFY_SHOWN(shown);
        QVERIFY(!shown.shown(u"callScreen"_s));

        shown.bobCalls(true);
        QVERIFY(shown.shown(u"callScreen"_s));
        QCOMPARE(shown.text(u"callName"_s), u"Bob Stone"_s);
        QCOMPARE(shown.text(u"callStatus"_s), t("call_incoming_video"));
        // Ringing here: it cannot be minimised, and only answer or decline are offered.
        QVERIFY(!shown.shown(u"callMinimize"_s));
        QVERIFY(shown.shown(u"callAccept"_s) && shown.shown(u"callDecline"_s));
        QVERIFY(!shown.shown(u"callEndButton"_s));
        QVERIFY(!shown.shown(u"callEmoji"_s) && !shown.shown(u"callE2e"_s));
        QVERIFY(shown.shown(u"callAvatar"_s));

        QVERIFY(shown.click(u"callAccept"_s));
        QTRY_COMPARE(shown.call()->state(), CallState::Active);
        call_test::settle();
        QCOMPARE(shown.text(u"callStatus"_s), u"0:00"_s);
        // The same four emoji at both ends, and the encryption line under the time.
        QCOMPARE(shown.text(u"callEmoji"_s), shown.bob.call()->emoji());
        QCOMPARE(shown.text(u"callEmoji"_s).split(u' ').size(), 4);
        QVERIFY(shown.shown(u"callEmoji"_s) && shown.shown(u"callE2e"_s));
        QVERIFY(shown.shown(u"callMinimize"_s) && shown.shown(u"callEndButton"_s));
        QVERIFY(!shown.shown(u"callAccept"_s));

        // The running time moves by itself, once a second.
        shown.timers.clock.advance(65'000);
        QTRY_COMPARE(shown.text(u"callStatus"_s), u"1:05"_s);

        // Mute: the button turns white and says how to undo it.
        QVERIFY(shown.click(u"callMuteButton"_s));
        QVERIFY(shown.call()->muted());
        QCOMPARE(shown.item(u"callMuteButton"_s)->property("label").toString(), t("call_unmute"));
        QCOMPARE(shown.item(u"callMuteButton"_s)->property("active").toBool(), true);

        // Minimised: the bar over the content, which starts below it; a tap opens the screen.
        QVERIFY(shown.click(u"callMinimize"_s));
        QVERIFY(!shown.shown(u"callScreen"_s));
        QVERIFY(shown.shown(u"callBar"_s));
        QCOMPARE(shown.text(u"callBarText"_s), u"Bob Stone \u00B7 1:05"_s);
        QCOMPARE(shown.item(u"content"_s)->y(), shown.item(u"callBar"_s)->height());
        QVERIFY(shown.click(u"callBar"_s));
        QVERIFY(shown.shown(u"callScreen"_s));
        QCOMPARE(shown.item(u"content"_s)->y(), 0.0);

        // Hang up: the reason without buttons, then the overlay goes.
        QVERIFY(shown.click(u"callEndButton"_s));
        QCOMPARE(shown.call()->state(), CallState::Ended);
        QCOMPARE(shown.text(u"callStatus"_s), t("call_ended"));
        QVERIFY(!shown.shown(u"callEndButton"_s) && !shown.shown(u"callAccept"_s));
        QVERIFY(!shown.shown(u"callE2e"_s));
        QTRY_COMPARE(shown.bob.call()->reason(), CallEnd::Hangup);
        shown.timers.advance(CallManager::endedShownMs);
        call_test::settle();
        QVERIFY(!shown.shown(u"callScreen"_s));
        QVERIFY(!shown.shown(u"callBar"_s));
        QVERIFY2(shown.warnings.isEmpty(), qPrintable(shown.warnings.join(u'\n')));
    }

    void declinedWithTheLeftButton()
    {
        CallOverlayWindow shown;
        OVERLAY_VERIFY_SHOWN(shown);
        shown.bobCalls(false);
        QCOMPARE(shown.text(u"callStatus"_s), t("call_incoming"));
        QVERIFY(shown.click(u"callDecline"_s));
        QCOMPARE(shown.call()->reason(), CallEnd::Rejected);
        QCOMPARE(shown.text(u"callStatus"_s), t("call_rejected"));
        QTRY_COMPARE(shown.bob.call()->reason(), CallEnd::Rejected);
    }

    void aNewCallAfterAMinimisedOneOpensFullScreen()
    {
        CallOverlayWindow shown;
        OVERLAY_VERIFY_SHOWN(shown);
        shown.aliceCalls(false);
        QCOMPARE(shown.text(u"callStatus"_s), t("call_ringing"));
        QVERIFY(shown.shown(u"callMinimize"_s));
        QVERIFY(shown.click(u"callMinimize"_s));
        QVERIFY(shown.shown(u"callBar"_s));
        QCOMPARE(shown.text(u"callBarText"_s), u"Bob Stone \u00B7 "_s + t("call_ringing"));

        // Bob declines: the bar says so until the call is cleared.
        QCoro::waitFor(shown.bob.manager->reject());
        call_test::settle();
        QCOMPARE(shown.text(u"callBarText"_s), u"Bob Stone \u00B7 "_s + t("call_rejected"));
        // The next call comes during the ended one's last moments: full screen again.
        shown.bobCalls(false);
        QVERIFY(shown.shown(u"callScreen"_s));
        QVERIFY(!shown.shown(u"callBar"_s));
        QCOMPARE(shown.text(u"callStatus"_s), t("call_incoming"));
    }

    void videoShowsThePeerInsteadOfTheAvatarAndThePreviewOnlyWhileOn()
    {
        CallOverlayWindow shown;
        OVERLAY_VERIFY_SHOWN(shown);
        shown.aliceCalls(false);
        QCoro::waitFor(shown.bob.manager->accept());
        call_test::settle();
        QTRY_COMPARE(shown.call()->state(), CallState::Active);
        QVERIFY(shown.shown(u"callAvatar"_s));
        QVERIFY(!shown.shown(u"callRemoteVideo"_s) && !shown.shown(u"callLocalPreview"_s));
        QVERIFY(!shown.shown(u"callSwitchCamera"_s));

        // Bob turns his camera on: his video covers the screen and the avatar goes.
        QCoro::waitFor(shown.bob.call()->toggleVideo());
        call_test::settle();
        QVERIFY(shown.call()->remoteVideo());
        QVERIFY(shown.shown(u"callRemoteVideo"_s));
        QVERIFY(!shown.shown(u"callAvatar"_s));
        QVERIFY(!shown.shown(u"callLocalPreview"_s));

        // Alice's own: the preview and the camera switch while it is on, neither once it is off.
        QVERIFY(shown.click(u"callVideoButton"_s));
        QTRY_VERIFY(shown.call()->video());
        call_test::settle();
        QVERIFY(shown.shown(u"callLocalPreview"_s));
        QVERIFY(shown.shown(u"callSwitchCamera"_s));
        QCOMPARE(shown.item(u"callVideoButton"_s)->property("icon").toString(), u"videocam"_s);
        QVERIFY(shown.click(u"callVideoButton"_s));
        QTRY_VERIFY(!shown.call()->video());
        QVERIFY(!shown.shown(u"callLocalPreview"_s));
        QVERIFY(!shown.shown(u"callSwitchCamera"_s));
        QCOMPARE(shown.item(u"callVideoButton"_s)->property("icon").toString(), u"videocam_off"_s);
    }
};

VARNEL_TEST(TestCallOverlay)
#include "test_call_overlay.moc"
