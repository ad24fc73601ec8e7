// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_workspace.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives local mode through the real window: seeding the demo profiles, naming a new one and
// deleting one. A test builds its own Journey, acts by clicking and typing at items found by name,
// and then checks both the screen and the workspace's list. Cards are addressed by profile id
// through cardOf, and parts inside a card by a path such as "/profileName". The interface answers
// through the event loop, so a step waits for its result before the next one relies on it.
QString cardOf(const UserProfile &profile)
{
    return u"profileCard_"_s + profile.id;
}

// Reads the list from the app's state, not from the screen. Without a local workspace it gives an
// empty list, so a waitFor that polls it goes on waiting instead of dereferencing null.
QList<UserProfile> profilesOf(Journey &journey)
{
    LocalWorkspace *workspace = journey.state().local();
    return workspace ? workspace->profiles() : QList<UserProfile>();
}

// From the welcome screen into local mode, as a first start does.
bool openLocalMode(Journey &journey)
{
    // The chain stops at the first step that fails, so nothing is clicked on a screen that has not
    // appeared.
    return journey.start() && journey.waitForShown(u"welcomeScreen"_s) && journey.click(u"modeLocal"_s)
        && journey.waitForShown(u"localProfilesScreen"_s);
}

} // namespace

// Local mode by hand: the profile list, its demo seed, the new-profile prompt and deleting.
class TestJourneyLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() before each test function and again before each data row.
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void demoProfilesThenOneOfThem()
    {
        Journey journey;
        JOURNEY_VERIFY(journey, openLocalMode(journey));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"noProfiles"_s));

        QVERIFY(journey.click(u"createDemo"_s));
        QVERIFY(journey.waitFor([&] { return profilesOf(journey).size() == 3; }));
        // A local copy taken once the seed is complete; "chosen" below refers into it and so
        // outlives the screen changes.
        const QList<UserProfile> profiles = profilesOf(journey);
        for (const UserProfile &profile : profiles) {
            JOURNEY_VERIFY(journey, journey.waitForShown(cardOf(profile)));
            QCOMPARE(journey.text(cardOf(profile) + u"/profileName"_s), profile.displayName);
        }
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"noProfiles"_s));

        // The second profile, so a home that merely opened the first one in the list would show
        // the wrong name.
        const UserProfile &chosen = profiles.at(1);
        QVERIFY(journey.click(cardOf(chosen)));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, chosen.displayName));

        // "Back" from home is the profile list again, with the seed still there.
        JOURNEY_VERIFY(journey, home_steps::leave(journey));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"localProfilesScreen"_s));
        for (const UserProfile &profile : profiles)
            JOURNEY_VERIFY(journey, journey.waitForShown(cardOf(profile)));
    }

    // The prompt allows 64 UTF-16 units; a blank or dismissed answer makes nothing.
    void newProfileByName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish");
        // The name home shows; empty when no profile may come of it.
        QTest::addColumn<QString>("created");
        // 4 + 59 + 1 = 64 units. The closing "!" is the 64th, so a limit one too short would lose
        // it visibly.
        const QString longest = u"Ann "_s + QString(59, u'x') + u'!';
        QTest::newRow("empty") << u""_s << u"promptOk"_s << u""_s;
        QTest::newRow("blanks") << u"   "_s << u"promptOk"_s << u""_s;
        QTest::newRow("escape") << u"Ann"_s << u"escape"_s << u""_s;
        QTest::newRow("64 characters, enter") << longest << u"enter"_s << longest;
        // 65 units are typed; the field has to drop the "z", and the profile gets the 64 that
        // remain.
        QTest::newRow("65th character not taken") << longest + u'z' << u"promptOk"_s << longest;
    }
    void newProfileByName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, created);

        Journey journey;
        JOURNEY_VERIFY(journey, openLocalMode(journey));
        QVERIFY(journey.click(u"newProfile"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"promptDialog"_s));
        QVERIFY(journey.typeInto(u"promptField"_s, typed));
        // left(64) gives a shorter text back whole, so this one comparison serves all rows. Blanks
        // must still be in the field here: they are refused later, not while typing.
        QCOMPARE(journey.text(u"promptField"_s), typed.left(64));
        QVERIFY(journey.finish(finish));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"promptDialog"_s));

        if (created.isEmpty()) {
            // The checks below expect that nothing happened. Handling the pending events first
            // gives a profile made by mistake the chance to show up.
            QCoreApplication::processEvents();
            JOURNEY_VERIFY(journey, journey.isShown(u"localProfilesScreen"_s));
            JOURNEY_VERIFY(journey, journey.isShown(u"noProfiles"_s));
            QVERIFY(profilesOf(journey).isEmpty());
            return;
        }
        // A created profile opens at once, with no click on its card.
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, created));
        QCOMPARE(profilesOf(journey).size(), 1);
    }

    // Deleting goes through the card's menu and a confirmation naming the profile.
    void deleteAsksFirst()
    {
        Journey journey;
        UserProfile ann;
        UserProfile bob;
        {
            // The block drops the earlier run before the app starts. No profile is selected in it,
            // and the test then expects the start to land on the profile list. Ann and Bob are
            // declared outside because their ids name the cards later.
            auto previous = journey.earlierRun();
            QCoro::waitFor(previous->enterLocal());
            ann = previous->local()->createProfile(u"Ann Lee"_s);
            bob = previous->local()->createProfile(u"Bob Stone"_s);
        }
        QVERIFY(journey.start());
        JOURNEY_VERIFY(journey, journey.waitForShown(cardOf(ann)));
        JOURNEY_VERIFY(journey, journey.waitForShown(cardOf(bob)));
        // Built from the same translation key with Ann's name, so the comparison does not depend
        // on the language in use.
        const QString expectedQuestion = I18n::instance().t(u"delete_profile_confirm"_s, {{u"name"_s, ann.displayName}});

        // Used twice, to cancel and then to confirm. The wait for the dialog has to come before
        // find(), whose result is dereferenced straight away.
        const auto askToDeleteAnn = [&] {
            return journey.click(cardOf(ann) + u"/profileMenuButton"_s) && journey.click(u"deleteProfileItem"_s)
                && journey.waitForShown(u"confirmDialog"_s)
                && journey.find(u"confirmDialog"_s)->property("request").toMap().value(u"message"_s)
                       == expectedQuestion;
        };

        JOURNEY_VERIFY(journey, askToDeleteAnn());
        QVERIFY(journey.click(u"confirmCancel"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"confirmDialog"_s));
        // Lets a deletion queued in spite of the cancel run before the profiles are counted.
        QCoreApplication::processEvents();
        QCOMPARE(profilesOf(journey).size(), 2);
        JOURNEY_VERIFY(journey, journey.isShown(cardOf(ann)));

        JOURNEY_VERIFY(journey, askToDeleteAnn());
        QVERIFY(journey.click(u"confirmOk"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(cardOf(ann)));
        JOURNEY_VERIFY(journey, journey.isShown(cardOf(bob)));
        QCOMPARE(profilesOf(journey).size(), 1);
        // The count alone would also be right if the wrong profile had gone.
        QCOMPARE(profilesOf(journey).first().id, bob.id);
    }
};

VARNEL_TEST(TestJourneyLocal)
#include "test_journey_local.moc"
