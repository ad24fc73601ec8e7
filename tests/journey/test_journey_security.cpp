// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "journey/test_journey_security_steps.h"
#include "test_registry.h"

#include "repo/local_workspace.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives back the step's result instead of asserting, so that the JOURNEY_VERIFY in the test method
// reports a page that did not open.
bool openPrivacy(Journey &journey)
{
    return home_steps::openSettingsPage(journey, u"settingsRow_privacy_security"_s, u"privacyPage"_s);
}

// Reads the property once, without waiting, and a row that is not found counts as off. A change
// that takes time needs waitFor around the call.
bool pinSwitchOn(const Journey &journey)
{
    const QObject *row = journey.find(u"privacyRow_pin_lock"_s);
    return row && row->property("checked").toBool();
}

} // namespace

// A PIN set on the privacy page, the program locked from there and opened again with the PIN.
class TestJourneySecurity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void pinLockNowUnlock()
    {
        Journey journey;
        {
            // The block lets go of the earlier run before start() below. The profile created and
            // selected here is the one the new run opens in, so no profile has to be picked in the
            // window.
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            const UserProfile ann = previous->local()->createProfile(u"Ann Lee"_s);
            QCoro::waitFor(previous->selectLocalProfile(ann.id));
        }
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));
        JOURNEY_VERIFY(journey, openPrivacy(journey));
        QVERIFY(!pinSwitchOn(journey));
        // The row for locking appears only after a PIN is set; the same row is waited for once the
        // switch is on.
        QVERIFY(!journey.isShown(u"privacyRow_lock_now"_s));

        // A cancelled first prompt leaves the switch off.
        QVERIFY(journey.click(u"privacyRow_pin_lock"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"promptDialog"_s));
        QVERIFY(journey.click(u"promptCancel"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"promptDialog"_s));
        QVERIFY(!pinSwitchOn(journey));

        QVERIFY(journey.click(u"privacyRow_pin_lock"_s));
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"set_pin"_s, u"2468"_s));
        // Both prompts are found as promptDialog, so answerPrompt goes by the title. Otherwise the
        // repeated PIN could be typed into the first prompt while it is still open.
        JOURNEY_VERIFY(journey, security_steps::answerPrompt(journey, u"repeat_pin"_s, u"2468"_s));
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return pinSwitchOn(journey); }));
        QVERIFY(journey.state().pinEnabled());
        JOURNEY_VERIFY(journey, journey.waitForShown(u"privacyRow_lock_now"_s));
        QVERIFY(journey.isShown(u"privacyRow_auto_lock"_s));

        QVERIFY(journey.click(u"privacyRow_lock_now"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"lockScreen"_s));
        // Locking has to take the open settings page away too, not just put the lock screen over
        // it.
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"privacyPage"_s));
        JOURNEY_VERIFY(journey, journey.waitForFocus(u"pinField"_s));
        QVERIFY(journey.typeInto(u"pinField"_s, u"2468"_s));
        // Return alone submits the PIN; no button is clicked.
        journey.press(Qt::Key_Return);
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"lockScreen"_s));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Ann Lee"_s));
    }
};

VARNEL_TEST(TestJourneySecurity)
#include "test_journey_security.moc"
