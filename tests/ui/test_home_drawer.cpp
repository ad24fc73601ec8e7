// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "test_registry.h"

#include "config.h"
#include "ui/home/drawer_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The drawer of a local profile: who I am, no account rows, the profile switch, the night switch
// and the emoji status.
class TestHomeDrawer : public QObject, LocalChatsFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each case and waits for the profile to be selected, so every case begins as
    // Alice.
    void init()
    {
        start();
        QCoro::waitFor(state->selectLocalProfile(alice.id));
    }
    void cleanup() { stop(); }

    void aLocalProfile()
    {
        DrawerState drawer(*state);
        QVERIFY(!drawer.onlineMode());
        QCOMPARE(drawer.myName(), u"Alice"_s);
        QCOMPARE(drawer.myAvatar().seed, alice.id);
        QVERIFY(drawer.accounts().isEmpty());
        QVERIFY(drawer.otherAccounts().isEmpty());
        QCOMPARE(drawer.version(), appVersion());
        QVERIFY(!drawer.canLock());

        // With no accounts to unfold, the drawer must be collapsed again after a refresh.
        drawer.setExpanded(true);
        drawer.refresh();
        QVERIFY(!drawer.expanded());

        // Comes last because it leaves the profile that the checks above rely on.
        drawer.switchProfile();
        QCOMPARE(state->phase(), AppPhase::localProfiles);
    }

    void theNightSwitchNeverWritesSystem()
    {
        DrawerState drawer(*state);
        QSignalSpy theme(&drawer, &DrawerState::themeChanged);
        // Starting from the system theme shows that both switch positions store an explicit
        // choice: on gives dark, off gives light.
        QCOMPARE(state->settings().theme, ThemeMode::system);
        drawer.toggleNight(true);
        // The setting may change only after the call returns, so the check retries while events
        // run.
        QTRY_COMPARE(state->settings().theme, ThemeMode::dark);
        QVERIFY(drawer.themeIsDark());
        drawer.toggleNight(false);
        QTRY_COMPARE(state->settings().theme, ThemeMode::light);
        QVERIFY(!drawer.themeIsDark());
        QVERIFY(!theme.isEmpty());
    }

    void theEmojiStatus()
    {
        DrawerState drawer(*state);
        QVERIFY(!drawer.hasEmojiStatus());
        // Dismissed: nothing changes.
        drawer.applyEmojiStatus(QVariant());
        // An unchanged state gives nothing to wait for; this lets pending work run before the
        // check.
        QCoreApplication::processEvents();
        QVERIFY(!drawer.hasEmojiStatus());
        drawer.applyEmojiStatus(u"🔥"_s);
        QTRY_VERIFY(drawer.hasEmojiStatus());
        // An empty string clears the status, whereas the invalid variant above leaves it alone.
        drawer.applyEmojiStatus(QString());
        QTRY_VERIFY(!drawer.hasEmojiStatus());
        QVERIFY(host.snacks.isEmpty());
    }
};

VARNEL_TEST(TestHomeDrawer)
#include "test_home_drawer.moc"
