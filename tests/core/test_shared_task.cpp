// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/errors.h"
#include "core/next_turn.h"
#include "core/shared_task.h"
#include "test_registry.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

// 'G' waits for the gate, 'N' ends at once; then it returns text or throws.
QCoro::Task<QString> operation(int *runs, QChar pause, bool fails, Gate gate, QString text)
{
    // Counted before any pause, so the number shows how often the operation was started, not how
    // often it ended.
    ++*runs;
    if (pause == u'G')
        co_await gate->ready();
    if (fails)
        throw ApiException(503, QStringLiteral("http_503"));
    co_return text;
}

// Asks for the key again as soon as its first answer came: that must be a fresh run.
QCoro::Task<QString> askTwice(SingleFlight<QString, QString> *flight, int *runs, Gate gate)
{
    // Each factory is named first: GCC 12 destroys the captures of a lambda written inside a
    // co_await expression twice.
    const auto firstRun = [runs, gate] { return operation(runs, u'G', false, gate, QStringLiteral("first")); };
    const auto secondRun = [runs, gate] { return operation(runs, u'N', false, gate, QStringLiteral("second")); };
    const QString first = co_await flight->run(QStringLiteral("k"), firstRun);
    // If the finished run were still registered under the key when its waiter resumes, this call
    // would join it and the answer would be "first first".
    const QString second = co_await flight->run(QStringLiteral("k"), secondRun);
    co_return first + u' ' + second;
}

} // namespace

// Covers sharing one run among several callers. SharedTask hands the outcome of a single task to
// any number of waiters; SingleFlight adds a key, so calls made while that key is running join the
// run, and its entry goes when the run ends. The run counters matter as much as the results, since
// a needless second run could return the same text.
class TestSharedTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWaiterGetsTheSameOutcome_data()
    {
        QTest::addColumn<QChar>("pause");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        const QString error = QStringLiteral("ApiException(503, http_503)");
        QTest::newRow("value after suspending") << QChar(u'G') << false << QStringLiteral("result");
        QTest::newRow("error after suspending") << QChar(u'G') << true << error;
        QTest::newRow("value at once") << QChar(u'N') << false << QStringLiteral("result");
        QTest::newRow("error at once") << QChar(u'N') << true << error;
    }
    void everyWaiterGetsTheSameOutcome()
    {
        QFETCH(QChar, pause);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        int runs = 0;
        const Gate gate = makeGate();
        // QCoro tasks start at once, so in the 'N' rows the operation has already finished or
        // failed before anybody waits.
        const SharedTask<QString> shared(operation(&runs, pause, fails, gate, QStringLiteral("result")));
        std::vector<QCoro::Task<QString>> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.push_back(shared.wait());
        gate->setValue();
        // No event loop turns in between: opening the gate resumes the operation inside setValue.
        QVERIFY(shared.isDone());
        waiters.push_back(shared.wait()); // one that comes after the end
        for (auto &waiter : waiters)
            QCOMPARE(outcomeOf(std::move(waiter)), expected);
        // Four waiters, three early and one late, but a single start.
        QCOMPARE(runs, 1);
    }

    void singleFlightJoinsAndForgets_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("success") << false << QStringLiteral("a1");
        QTest::newRow("failure") << true << QStringLiteral("ApiException(503, http_503)");
    }
    void singleFlightJoinsAndForgets()
    {
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        SingleFlight<QString, QString> flight;
        int runsA = 0;
        int runsB = 0;
        const Gate gate = makeGate();
        // Each call brings its own text, so the result tells whose factory ran: a joined call gets
        // the text of the call it joined.
        auto startA = [&, fails](QString text) {
            return flight.run(QStringLiteral("a"), [&runsA, fails, gate, text] {
                return operation(&runsA, u'G', fails, gate, text);
            });
        };
        auto first = startA(QStringLiteral("a1"));
        auto joined = startA(QStringLiteral("a2"));
        auto other = flight.run(QStringLiteral("b"), [&runsB, gate] {
            return operation(&runsB, u'G', false, gate, QStringLiteral("b1"));
        });
        // The counters are compared before the event loop turns, so the operation starts inside
        // run. The second call for "a" added no start, while "b" has a run of its own.
        QCOMPARE(runsA, 1);
        QCOMPARE(runsB, 1);
        QVERIFY(flight.isRunning(QStringLiteral("a")));
        QCOMPARE(flight.runningCount(), std::size_t(2));

        gate->setValue();
        // Both entries are gone as soon as the gate opens, before any of the results has been
        // collected.
        QCOMPARE(flight.runningCount(), std::size_t(0));
        QCOMPARE(outcomeOf(std::move(first)), expected);
        QCOMPARE(outcomeOf(std::move(joined)), expected);
        QCOMPARE(outcomeOf(std::move(other)), QStringLiteral("b1"));

        // The entry is gone: the next call runs again.
        QCOMPARE(outcomeOf(startA(QStringLiteral("a3"))), fails ? expected : QStringLiteral("a3"));
        // In the failure row the third call gives the same error text as before, so only this
        // count shows that the error was not served from the old run.
        QCOMPARE(runsA, 2);
        QVERIFY(!flight.isRunning(QStringLiteral("a")));
    }

    void waiterAskingAgainStartsAFreshRun()
    {
        SingleFlight<QString, QString> flight;
        int runs = 0;
        const Gate gate = makeGate();
        auto asking = askTwice(&flight, &runs, gate);
        // Opening the gate ends the first run and resumes the asking coroutine, which calls run
        // again while that end is still being handled.
        gate->setValue();
        QCOMPARE(outcomeOf(std::move(asking)), QStringLiteral("first second"));
        QCOMPARE(runs, 2);
        QCOMPARE(flight.runningCount(), std::size_t(0));
    }

    void outlivesItsMap()
    {
        auto flight = std::make_unique<SingleFlight<int, QString>>();
        // A capturing lambda coroutine: the map keeps the factory until its task ends.
        auto waiting = flight->run(1, [text = QStringLiteral("late")]() -> QCoro::Task<QString> {
            co_await nextTurn();
            co_return text;
        });
        // The map is destroyed while its operation is suspended. The waiter must still get its
        // answer, so the run's state, factory included, cannot belong to the map alone.
        flight.reset();
        QCOMPARE(outcomeOf(std::move(waiting)), QStringLiteral("late"));
    }
};

VARNEL_TEST(TestSharedTask)
#include "test_shared_task.moc"
