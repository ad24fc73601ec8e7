// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "async_test.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives the application state through local mode: entering it, choosing a profile, wiping the
// data and leaving. Each test starts a state on its own fixture, blocks on each coroutine with
// QCoro::waitFor, then checks the live state, and mostly also the settings read back from the
// fixture's directory. A profile can be selected only after enterLocal has opened the workspace.
// The fixture is declared before the state so that it outlives it.
class TestAppStateLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enterWithDemoSeedAndSwitchProfiles()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QCoro::waitFor(state->enterLocal());
        QCOMPARE(state->phase(), AppPhase::localProfiles);
        QVERIFY(state->local());
        const QList<UserProfile> profiles = state->local()->seedDemo();
        QVERIFY(profiles.size() >= 2);

        int delivered = 0;
        state->onIncoming = [&](MessengerRepository &repo, const Message &) {
            QCOMPARE(&repo, state->repo());
            ++delivered;
        };
        // A, B, then A again: one subscription remains.
        for (const QString &id : {profiles[0].id, profiles[1].id, profiles[0].id}) {
            QCoro::waitFor(state->selectLocalProfile(id));
            QCOMPARE(state->phase(), AppPhase::home);
            QCOMPARE(state->repo()->meId(), id);
        }
        // The message enters through the workspace that all three selections shared, so a
        // subscription left over from an earlier selection would push the count above 1.
        state->local()->emit(IncomingMessage{Message{.id = u"m1"_s}});
        QTRY_COMPARE(delivered, 1);
        // The wait above ends as soon as the count reaches 1; one more pass of the event loop lets
        // a queued duplicate show itself.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 1);

        const Settings onDisk = Settings::load(computer.dir.path());
        QCOMPARE(onDisk.lastMode, u"local"_s);
        QCOMPARE(onDisk.lastLocalProfile, profiles[0].id);
    }

    void profileNeedsLocalMode()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QCOMPARE(outcomeOf(state->selectLocalProfile(u"p1"_s)), u"Bad state: local_mode_closed"_s);
        QCOMPARE(state->phase(), AppPhase::welcome);
    }

    void wipeStartsAgainWithANewKey()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QCoro::waitFor(state->enterLocal());
        const QString id = state->local()->createProfile(u"Ann"_s).id;
        QCoro::waitFor(state->selectLocalProfile(id));
        // Read before the wipe, which removes the entry, so that the key made afterwards can be
        // compared with it.
        const QString oldKey = computer.store->entries().value(u"dbkey.local"_s);
        QVERIFY(!oldKey.isEmpty());

        QCoro::waitFor(state->wipeLocal());
        QCOMPARE(state->phase(), AppPhase::welcome);
        QVERIFY(!state->local());
        QVERIFY(!state->repo());
        QVERIFY(!QDir(state->localDir()).exists());
        QVERIFY(!computer.store->entries().contains(u"dbkey.local"_s));
        const Settings onDisk = Settings::load(computer.dir.path());
        QVERIFY(!onDisk.lastMode);
        QVERIFY(!onDisk.lastLocalProfile);

        // The wipe also cleared lastLocalProfile, so this call ends at the profile list, not at
        // home as it does when a remembered profile exists.
        QCoro::waitFor(state->enterLocal(true));
        QCOMPARE(state->phase(), AppPhase::localProfiles);
        QVERIFY(state->local()->profiles().isEmpty());
        QVERIFY(computer.store->entries().value(u"dbkey.local"_s) != oldKey);
    }

    void switchModeClosesTheWorkspace()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QCoro::waitFor(state->enterLocal());
        const QString id = state->local()->createProfile(u"Ann"_s).id;
        QCoro::waitFor(state->selectLocalProfile(id));

        QCoro::waitFor(state->switchMode());
        QCOMPARE(state->phase(), AppPhase::welcome);
        QVERIFY(!state->local());
        QVERIFY(!state->repo());
        const Settings onDisk = Settings::load(computer.dir.path());
        QVERIFY(!onDisk.lastMode);
        // Only the mode is forgotten. The remembered profile id is what takes the later
        // enterLocal(true) straight to home.
        QCOMPARE(onDisk.lastLocalProfile, id);
        // Local data stays: entering again offers the same profile.
        state.reset();
        state = computer.start();
        QCOMPARE(state->phase(), AppPhase::welcome);
        QCoro::waitFor(state->enterLocal(true));
        QCOMPARE(state->phase(), AppPhase::home);
        QCOMPARE(state->repo()->meId(), id);
    }
};

VARNEL_TEST(TestAppStateLocal)
#include "test_app_state_local.moc"
