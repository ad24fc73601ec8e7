// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_workspace.h"
#include "repo/messenger_repository.h"
#include "repo/online/online_repository.h"
#include "online_computer.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An earlier run left the demo profiles; this one starts in the first of them.
UserProfile startInDemo(Journey &journey)
{
    auto previous = journey.earlierRun();
    QCoro::waitFor(previous->enterLocal());
    const QList<UserProfile> people = previous->local()->seedDemo();
    QCoro::waitFor(previous->selectLocalProfile(people.first().id));
    return people.first();
}

// The drawer's settings entry: the same openSettings as the shortcut, whose key the home view's
// test presses.
bool openHub(Journey &journey)
{
    return journey.waitForShown(u"homeScreen"_s) && journey.waitForPagesSettled() && journey.click(u"homeMenu"_s)
        && journey.waitForShown(u"mainDrawer"_s) && journey.click(u"drawerSettings"_s)
        && journey.waitUntilGone(u"mainDrawer"_s) && journey.waitForShown(u"settingsHub"_s)
        && journey.waitForPagesSettled();
}

} // namespace

// The settings by hand: where the hub opens, the language, and my name and status.
class TestJourneySettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    // Ctrl+comma from the home screen as it starts, before anything was clicked: from 760 px the
    // settings open as a 420-wide dialog that Esc closes, narrower as a page that back closes.
    void shortcutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("wide") << 1100 << true;
        QTest::newRow("at the edge") << 760 << true;
        QTest::newRow("just below") << 759 << false;
    }
    void shortcutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        Journey journey;
        startInDemo(journey);
        JOURNEY_VERIFY(journey, journey.start());
        journey.window()->resize(width, 720);
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return journey.window()->width() == width; }));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeScreen"_s) && journey.waitForPagesSettled());
        journey.press(Qt::Key_Comma, Qt::ControlModifier);
        JOURNEY_VERIFY(journey, journey.waitForShown(u"settingsHub"_s) && journey.waitForPagesSettled());
        QCOMPARE(journey.isShown(u"adaptiveDialog"_s), dialog);
        QCOMPARE(journey.item(u"settingsHub"_s)->width(), dialog ? 420.0 : double(width));
        if (dialog)
            journey.press(Qt::Key_Escape);
        else
            JOURNEY_VERIFY(journey, journey.click(u"appBarBack"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"settingsHub"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"homeScreen"_s));
    }

    // Choosing English retexts the open hub and the window behind it.
    void languageRetextsTheWindow()
    {
        Journey journey;
        startInDemo(journey);
        JOURNEY_VERIFY(journey, journey.start());
        QCOMPARE(I18n::instance().language(), u"ru"_s);
        JOURNEY_VERIFY(journey, openHub(journey));
        const QString russian = journey.text(u"settingsRow_my_account/settingsRowTitle"_s);
        QCOMPARE(journey.text(u"settingsRow_language/settingsRowValue"_s), u"Русский"_s);
        JOURNEY_VERIFY(journey, journey.click(u"settingsRow_language"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"chooseDialog"_s));
        JOURNEY_VERIFY(journey, journey.click(u"chooseOption1"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"settingsRow_language/settingsRowValue"_s, u"English"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"settingsRow_my_account/settingsRowTitle"_s, u"My account"_s));
        QVERIFY(russian != u"My account"_s);
        QCOMPARE(journey.state().settings().locale, u"en"_s);
        QCoro::waitFor(journey.state().setLocale(u"ru"_s));
    }

    // A new name and an emoji status, then another profile: the list shows the name, and back
    // in my profile the drawer and the hub show both.
    void nameAndStatusOutliveAProfileSwitch()
    {
        Journey journey;
        const UserProfile me = startInDemo(journey);
        JOURNEY_VERIFY(journey, journey.start());
        JOURNEY_VERIFY(journey, openHub(journey));
        JOURNEY_VERIFY(journey, journey.click(u"settingsRow_my_account"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"accountPage"_s));
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());

        JOURNEY_VERIFY(journey, journey.click(u"accountDisplayName"_s));
        JOURNEY_VERIFY(journey, journey.typeInto(u"promptField"_s, u"Алиса Н."_s));
        JOURNEY_VERIFY(journey, journey.click(u"promptOk"_s));
        JOURNEY_VERIFY(journey, journey.waitForText(u"accountDisplayName/settingsRowTitle"_s, u"Алиса Н."_s));

        JOURNEY_VERIFY(journey, journey.click(u"accountEmojiStatus"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"emojiStatusDialog"_s));
        JOURNEY_VERIFY(journey, journey.click(u"emojiCell"_s));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"emojiStatusDialog"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"accountEmojiLeading"_s));
        const QString status = journey.state().repo()->me().emojiStatus;
        QVERIFY(!status.isEmpty());
        QCOMPARE(journey.text(u"accountEmojiLeading"_s), status);

        JOURNEY_VERIFY(journey, journey.click(u"appBarBack"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"settingsRow_switch_profile"_s));
        JOURNEY_VERIFY(journey, journey.waitForPagesSettled());
        JOURNEY_VERIFY(journey, journey.click(u"settingsRow_switch_profile"_s));
        JOURNEY_VERIFY(journey, journey.waitForShown(u"localProfilesScreen"_s));
        const QString card = u"profileCard_"_s + me.id;
        JOURNEY_VERIFY(journey, journey.waitForText(card + u"/profileName"_s, u"Алиса Н."_s));

        JOURNEY_VERIFY(journey, journey.click(card));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, u"Алиса Н."_s));
        JOURNEY_VERIFY(journey, openHub(journey));
        JOURNEY_VERIFY(journey, journey.waitForText(u"settingsHeaderName/userNameText"_s, u"Алиса Н."_s));
        QCOMPARE(journey.state().repo()->me().emojiStatus, status);
    }

    // Two accounts of the server signed in on this computer: the hub lists both with the current
    // one marked; the other's row closes the hub and the window becomes that account's.
    void switchAccountFromTheHub()
    {
        Journey journey({.withServer = true});
        TestServer &server = journey.server();
        {
            auto previous = journey.earlierRun();
            signInAll(*previous, server, {u"ann"_s, u"ben"_s});
        }
        JOURNEY_VERIFY(journey, journey.start());
        const auto currentName = [&] {
            auto *online = qobject_cast<OnlineRepository *>(journey.state().repo());
            return online ? online->account().username() : QString();
        };
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return journey.state().sessions().size() == 2; }));
        const QString before = currentName();
        const QString after = before == u"ann" ? u"ben"_s : u"ann"_s;
        QString otherKey;
        for (OnlineRepository *session : journey.state().sessions()) {
            if (session->account().username() == after)
                otherKey = session->account().key();
        }
        QVERIFY(!otherKey.isEmpty());

        JOURNEY_VERIFY(journey, openHub(journey));
        JOURNEY_VERIFY(journey, journey.waitForText(u"settingsHeaderName/userNameText"_s, before));
        const QString otherRow = u"settingsAccount_"_s + otherKey;
        JOURNEY_VERIFY(journey, journey.waitForShown(otherRow));
        QVERIFY(!journey.isShown(otherRow + u"/settingsAccountCurrent"_s));
        JOURNEY_VERIFY(journey, journey.click(otherRow));
        JOURNEY_VERIFY(journey, journey.waitUntilGone(u"settingsHub"_s));
        JOURNEY_VERIFY(journey, journey.waitFor([&] { return currentName() == after; }));

        // The new home screen is the other account's, and so is the hub opened from it.
        JOURNEY_VERIFY(journey, openHub(journey));
        JOURNEY_VERIFY(journey, journey.waitForText(u"settingsHeaderName/userNameText"_s, after));
        JOURNEY_VERIFY(journey, journey.waitForShown(otherRow + u"/settingsAccountCurrent"_s));
    }
};

VARNEL_TEST(TestJourneySettings)
#include "test_journey_settings.moc"
