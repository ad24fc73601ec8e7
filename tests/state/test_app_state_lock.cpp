// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks when the PIN lock engages and releases, and when the app counts as active. The timed
// cases are data rows: each script is replayed against the fixture's clock and the state's
// lifecycle handler, so an hour passes without waiting. The other tests call the lock, PIN and
// focus methods directly, in an order where each step relies on the one before.
class TestAppStateLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A script of lifecycle notices and clock moves, and whether the state ends locked:
    // "+ms" moves both clocks, "back:ms" sets only the wall clock back.
    void autoLock_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("locked");
        // Five minutes are 5 * 60 * 1000 = 300000 ms. One millisecond less stays open and the
        // exact value locks, so the limit is inclusive.
        QTest::newRow("4:59.999 of 5") << true << 5 << u"hidden +299999 resumed"_s << false;
        QTest::newRow("5:00 of 5") << true << 5 << u"hidden +300000 resumed"_s << true;
        QTest::newRow("0 locks every return") << true << 0 << u"hidden resumed"_s << true;
        QTest::newRow("no PIN never locks") << false << 0 << u"hidden +3600000 resumed"_s << false;
        // From the first hidden notice 120000 + 180000 = 300000 ms pass, which locks. Counting
        // from paused would give only 180000, and counting from the second hidden would give 0.
        QTest::newRow("first notice counts") << true << 5 << u"hidden +120000 paused +180000 hidden resumed"_s << true;
        // Each absence is 240000 ms, below the limit. Together they would be 480000, so a return
        // has to discard the time already counted.
        QTest::newRow("two short absences") << true << 5 << u"hidden +240000 resumed hidden +240000 resumed"_s << false;
        QTest::newRow("focus loss alone") << true << 1 << u"inactive +3600000 resumed"_s << false;
        // The wall clock ends 55 minutes before the moment of hiding, so the absence has to be
        // measured with the clock that was not set back.
        QTest::newRow("wall clock set back") << true << 5 << u"hidden +300000 back:3600000 resumed"_s << true;
        // Twice the limit has passed, yet the lock is decided on return, and this script has no
        // resumed step.
        QTest::newRow("still away") << true << 5 << u"hidden +600000"_s << false;
    }
    void autoLock()
    {
        QFETCH(bool, pin);
        QFETCH(int, minutes);
        QFETCH(QString, script);
        QFETCH(bool, locked);
        AppStateFixture computer;
        auto state = computer.start();
        QCoro::waitFor(state->updateSettings([minutes](Settings &s) { s.autoLockMinutes = minutes; }));
        if (pin)
            QCoro::waitFor(state->setPin(u"1357"_s));
        QVERIFY(!state->locked());
        // Created after the settings and the PIN are in place, so it counts only signals caused by
        // the script.
        QSignalSpy changed(state.get(), &AppState::changed);

        for (const QString &step : script.split(u' ')) {
            if (step.startsWith(u'+'))
                computer.clock.advance(step.mid(1).toLongLong());
            else if (step.startsWith(u"back:"))
                computer.clock.setNow(computer.clock.now().addMSecs(-step.mid(5).toLongLong()));
            else if (step == u"hidden")
                state->didChangeAppLifecycleState(AppLifecycle::hidden);
            else if (step == u"paused")
                state->didChangeAppLifecycleState(AppLifecycle::paused);
            else if (step == u"inactive")
                state->didChangeAppLifecycleState(AppLifecycle::inactive);
            else if (step == u"resumed")
                state->didChangeAppLifecycleState(AppLifecycle::resumed);
        }
        // Locked at once, in the same call that reports the return.
        QCOMPARE(state->locked(), locked);
        QCOMPARE(changed.size(), locked ? 1 : 0);
    }

    void lockAndUnlock()
    {
        AppStateFixture computer;
        auto state = computer.start();
        // Without a PIN, lockNow has no effect and unlock accepts any text.
        state->lockNow();
        QVERIFY(!state->locked());
        QCOMPARE(QCoro::waitFor(state->unlock(u"anything"_s)), true);

        QCoro::waitFor(state->setPin(u"1357"_s));
        QVERIFY(!state->locked());
        state->lockNow();
        QVERIFY(state->locked());
        QCOMPARE(QCoro::waitFor(state->unlock(u"1358"_s)), false);
        QVERIFY(state->locked());
        QCOMPARE(QCoro::waitFor(state->unlock(u"1357"_s)), true);
        QVERIFY(!state->locked());

        QCoro::waitFor(state->removePin());
        state->lockNow();
        QVERIFY(!state->locked());
        // The next start knows the PIN is gone.
        state.reset();
        QVERIFY(!computer.start()->locked());
    }

    void activeNeedsResumedAndFocused()
    {
        AppStateFixture computer;
        auto state = computer.start();
        QVERIFY(state->isActive());
        state->setWindowFocused(false);
        QVERIFY(!state->isActive());
        state->setWindowFocused(true);
        // Focus is already back, so the lifecycle state alone makes the app inactive here. The two
        // lifecycleForWindow calls differ only in their second argument.
        state->didChangeAppLifecycleState(lifecycleForWindow(true, true));
        QVERIFY(!state->isActive());
        state->didChangeAppLifecycleState(lifecycleForWindow(true, false));
        QVERIFY(state->isActive());
    }
};

VARNEL_TEST(TestAppStateLock)
#include "test_app_state_lock.moc"
