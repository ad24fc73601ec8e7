// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "ui/bridge/ui_services.h"
#include "ui/screens/lock_screen_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A memory store whose reads wait until the test lets them through, so that a check in
// progress can be seen.
class HeldStore : public SecureStore
{
public:
    Gate release = makeGate();
    bool holding = false;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        std::optional<QString> value = co_await _memory.read(key);
        if (holding) {
            const Gate gate = release;
            co_await gate->ready();
        }
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override { return _memory.write(key, value); }
    QCoro::Task<void> remove(QString key) override { return _memory.remove(key); }

private:
    MemoryStore _memory;
};

// A locked program whose PIN checks can be held back.
struct HeldComputer : AppStateFixture
{
    std::shared_ptr<HeldStore> held = std::make_shared<HeldStore>();
    std::unique_ptr<AppState> state;

    HeldComputer()
    {
        keyring = held;
        state = start();
        QCoro::waitFor(state->setPin(u"1234"_s));
        state->lockNow();
        held->holding = true;
    }
};

} // namespace

class TestLockScreenState : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;

    // One attempt, waited for.
    void attempt(LockScreenState &lock, const QString &pin)
    {
        lock.setPin(pin);
        lock.tryUnlock();
        QTRY_VERIFY(!lock.busy());
    }

    void failTimes(LockScreenState &lock, int times)
    {
        for (int i = 0; i < times; ++i)
            attempt(lock, u"0000"_s);
    }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        ui_services::install(_state.get(), &_host);
        QCoro::waitFor(_state->setPin(u"1234"_s));
        _state->lockNow();
        QVERIFY(_state->locked());
    }

    void cleanup()
    {
        RecordingUiHost::uninstall();
        _state.reset();
    }

    // Four wrong PINs cost nothing; from the fifth on each one adds 30 s of waiting.
    void wrongPinsLockOut()
    {
        LockScreenState lock(_fixture.clock);
        for (int i = 1; i <= 4; ++i) {
            attempt(lock, u"1111"_s);
            QCOMPARE(lock.failedAttempts(), i);
            QCOMPARE(lock.error(), u"pin_wrong"_s);
            QCOMPARE(lock.pin(), QString());
            QCOMPARE(lock.lockedUntilMs(), -1);
        }
        // Without a wait the next attempt is checked at once.
        attempt(lock, u"1111"_s);
        QCOMPARE(lock.failedAttempts(), 5);
        QCOMPARE(lock.lockedUntilMs(), _fixture.clock.monotonicMs() + 30'000);

        // During the wait even the right PIN is not checked, and not counted.
        _fixture.clock.advance(29'999);
        attempt(lock, u"1234"_s);
        QCOMPARE(lock.error(), u"pin_wait"_s);
        QCOMPARE(lock.errorParams().value(u"s"_s).toInt(), 1);
        QCOMPARE(lock.failedAttempts(), 5);
        QCOMPARE(lock.pin(), u"1234"_s);
        QVERIFY(_state->locked());

        // The sixth wrong one after the wait: 60 s.
        _fixture.clock.advance(1);
        attempt(lock, u"1111"_s);
        QCOMPARE(lock.failedAttempts(), 6);
        QCOMPARE(lock.error(), u"pin_wrong"_s);
        QCOMPARE(lock.lockedUntilMs(), _fixture.clock.monotonicMs() + 60'000);

        // The right PIN after the wait unlocks.
        _fixture.clock.advance(60'000);
        attempt(lock, u"1234"_s);
        QVERIFY(!_state->locked());
        QCOMPARE(lock.failedAttempts(), 6);
    }

    // The wait shows whole seconds left plus one.
    void waitShowsWholeSecondsPlusOne_data()
    {
        QTest::addColumn<int>("leftMs");
        QTest::addColumn<int>("seconds");
        QTest::newRow("just locked") << 30'000 << 31;
        QTest::newRow("29.4 s") << 29'400 << 30;
        QTest::newRow("1 s") << 1'000 << 2;
        QTest::newRow("0.3 s") << 300 << 1;
        QTest::newRow("1 ms") << 1 << 1;
    }
    void waitShowsWholeSecondsPlusOne()
    {
        QFETCH(int, leftMs);
        QFETCH(int, seconds);
        LockScreenState lock(_fixture.clock);
        failTimes(lock, 5);
        _fixture.clock.advance(30'000 - leftMs);
        lock.setPin(u"1234"_s);
        lock.tryUnlock();
        QVERIFY(!lock.busy());
        QCOMPARE(lock.error(), u"pin_wait"_s);
        QCOMPARE(lock.errorParams().value(u"s"_s).toInt(), seconds);
        QCOMPARE(lock.failedAttempts(), 5);
    }

    void rightPinUnlocks()
    {
        LockScreenState lock(_fixture.clock);
        attempt(lock, u"1111"_s);
        attempt(lock, u"1234"_s);
        QVERIFY(!_state->locked());
        QCOMPARE(lock.failedAttempts(), 1);
    }

    // Enter again while the PIN is being checked starts no second check.
    void secondAttemptWhileBusyStartsNothing()
    {
        HeldComputer computer;
        ui_services::install(computer.state.get(), &_host);
        LockScreenState lock(computer.clock);
        QSignalSpy busy(&lock, &LockScreenState::busyChanged);
        lock.setPin(u"1111"_s);
        lock.tryUnlock();
        QVERIFY(lock.busy());
        lock.tryUnlock();
        lock.tryUnlock();
        computer.held->release->setValue();
        QTRY_VERIFY(!lock.busy());
        QCOMPARE(busy.size(), 2);
        QCOMPARE(lock.failedAttempts(), 1);
        QCOMPARE(lock.error(), u"pin_wrong"_s);
    }

    // A damaged PIN record cannot be checked: an error, counted, and the screen usable again.
    void damagedRecordIsNotBusyForGood()
    {
        QCoro::waitFor(_fixture.store->write(u"applock.pin"_s, u"{not json"_s));
        LockScreenState lock(_fixture.clock);
        attempt(lock, u"1234"_s);
        QCOMPARE(lock.error(), u"pin_error"_s);
        QCOMPARE(lock.failedAttempts(), 1);
        QCOMPARE(lock.pin(), QString());
        QVERIFY(_state->locked());
    }

    // The screen is gone before the check ends: nothing touches it.
    void screenGoneMidCheck()
    {
        HeldComputer computer;
        ui_services::install(computer.state.get(), &_host);
        auto lock = std::make_unique<LockScreenState>(computer.clock);
        lock->setPin(u"1234"_s);
        lock->tryUnlock();
        QVERIFY(lock->busy());
        lock.reset();
        computer.held->release->setValue();
        QTRY_VERIFY(!computer.state->locked());
    }
};

VARNEL_TEST(TestLockScreenState)
#include "test_lock_screen_state.moc"
