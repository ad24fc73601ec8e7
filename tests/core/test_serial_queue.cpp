// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/errors.h"
#include "core/next_turn.h"
#include "core/serial_queue.h"
#include "test_registry.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One job of the log: 'G' waits for its gate, 'T' for a timer, 'N' does not suspend.
QCoro::Task<int> step(QStringList *log, int id, QChar pause, Gate gate)
{
    log->append(QStringLiteral("start %1").arg(id));
    if (pause == u'G')
        co_await gate->ready();
    else if (pause == u'T')
        co_await QCoro::sleepFor(1ms);
    log->append(QStringLiteral("end %1").arg(id));
    co_return id;
}

// The co_await in the body makes this a coroutine even when the pause is 'N', so the exception is
// stored in the task and does not leave the call itself.
QCoro::Task<int> failAfter(QChar pause)
{
    if (pause == u'T')
        co_await QCoro::sleepFor(1ms);
    throw ArgumentError(QStringLiteral("bad"));
}

QCoro::Task<int> value(int v)
{
    co_return v;
}

QCoro::Task<int> waitThen(Gate gate, int v)
{
    co_await gate->ready();
    co_return v;
}

// Meant to be called from a job of the same queue: it awaits a job whose turn would come only
// after the calling one has ended.
QCoro::Task<int> runNested(SerialQueue *queue)
{
    const auto seven = [] { return value(7); };
    co_return co_await queue->run(seven);
}

// A caller that queues again as soon as its first job ended, however that job ended.
QCoro::Task<int> queueAgainWhenDone(SerialQueue *queue, QString how)
{
    // This lambda has no co_ keyword and so is a plain function. For "factory" the exception
    // leaves the call before any task exists, while "fails" returns a task that carries the error.
    const auto first = [how]() -> QCoro::Task<int> {
        if (how == u"factory")
            throw ArgumentError(QStringLiteral("bad"));
        if (how == u"fails")
            return failAfter(u'N');
        return value(1);
    };
    try {
        // The error is swallowed so that all three variants reach the second run, which is called
        // from the very place where the queue's first job resumed this coroutine.
        co_await queue->run(first);
    } catch (const ArgumentError &) {
    }
    const auto nine = [] { return value(9); };
    co_return co_await queue->run(nine);
}

} // namespace

// Describes the queue from the caller's side: one job at a time, in the order of the run calls,
// each result or error going to its own caller. Gates hold a job at a chosen point, so the tests
// can look at the queue while a job is running, waiting behind another, or not yet started.
class TestSerialQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsStrictlyInOrder_data()
    {
        QTest::addColumn<QString>("pauses");
        QTest::newRow("gates opened last to first") << QStringLiteral("GGG");
        QTest::newRow("timers") << QStringLiteral("TTT");
        QTest::newRow("mixed") << QStringLiteral("GNTGN");
        QTest::newRow("no suspension") << QStringLiteral("NNN");
    }
    void runsStrictlyInOrder()
    {
        QFETCH(QString, pauses);
        SerialQueue queue;
        QStringList log;
        std::vector<Gate> gates;
        std::vector<QCoro::Task<int>> results;
        for (int i = 0; i < pauses.size(); ++i) {
            // Each job gets a gate of its own, though only a 'G' job waits for it; opening the
            // others has no effect.
            gates.push_back(makeGate());
            results.push_back(queue.run([&log, i, pause = pauses.at(i), gate = gates.back()] {
                return step(&log, i + 1, pause, gate);
            }));
        }
        // Later gates open first: a job that was not started yet must not run ahead.
        for (auto gate = gates.rbegin(); gate != gates.rend(); ++gate) {
            // Turning the event loop before each opening gives a queue that starts jobs too early
            // the chance to do so. With "GGG" gates 3 and 2 open while job 1 still waits; jobs 2
            // and 3 later find theirs open and go straight through.
            spinEventLoop();
            (*gate)->setValue();
        }
        QStringList expected;
        for (int i = 0; i < pauses.size(); ++i) {
            QCOMPARE(outcomeOf(std::move(results[i])), QString::number(i + 1));
            expected << QStringLiteral("start %1").arg(i + 1) << QStringLiteral("end %1").arg(i + 1);
        }
        // Every "end" must come before the next "start", so the log proves that jobs do not
        // overlap, which the results alone would not show.
        QCOMPARE(log, expected);
        QVERIFY(queue.isIdle());
    }

    void failureReachesOnlyItsCaller_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("factory throws") << QStringLiteral("factory");
        QTest::newRow("task throws at once") << QStringLiteral("N");
        QTest::newRow("task throws after suspending") << QStringLiteral("T");
    }
    void failureReachesOnlyItsCaller()
    {
        QFETCH(QString, how);
        SerialQueue queue;
        // The failing job sits between two good ones, to show that the earlier result is kept and
        // that the queue goes on afterwards.
        auto first = queue.run([] { return value(1); });
        auto failing = queue.run([how]() -> QCoro::Task<int> {
            if (how == u"factory")
                throw ArgumentError(QStringLiteral("bad"));
            // In the remaining rows the text is a single letter, 'N' or 'T', which is handed on as
            // the pause.
            return failAfter(how.at(0));
        });
        auto third = queue.run([] { return value(3); });
        QCOMPARE(outcomeOf(std::move(first)), QStringLiteral("1"));
        QCOMPARE(outcomeOf(std::move(failing)), QStringLiteral("Invalid argument: bad"));
        QCOMPARE(outcomeOf(std::move(third)), QStringLiteral("3"));
        QVERIFY(queue.isIdle());
    }

    void jobsStartOnLaterTurn()
    {
        SerialQueue queue;
        bool started = false;
        auto result = queue.run([&started] {
            started = true;
            return value(1);
        });
        // Even on an idle queue, run only enlists the job. Callers can rely on finishing their own
        // statement before any of it runs.
        QVERIFY2(!started, "the first job ran inside the caller's frame");
        QVERIFY(!queue.isIdle());

        // A job that finishes at once does not pull the next one into its own frame either:
        // the order still has the caller's posted event first.
        QStringList order;
        auto a = queue.run([&order] {
            order << QStringLiteral("a");
            // This event is posted while "a" runs. If the end of "a" started "b" directly, the
            // order would be a, b, posted by a.
            postToEventLoop([&order] { order << QStringLiteral("posted by a"); });
            return value(2);
        });
        auto b = queue.run([&order] {
            order << QStringLiteral("b");
            return value(3);
        });
        // Waiting for the last job first lets all three run, so the order is complete when it is
        // compared.
        QCOMPARE(outcomeOf(std::move(b)), QStringLiteral("3"));
        QVERIFY(started);
        QCOMPARE(order, (QStringList{QStringLiteral("a"), QStringLiteral("posted by a"), QStringLiteral("b")}));
        QCOMPARE(outcomeOf(std::move(result)), QStringLiteral("1"));
        QCOMPARE(outcomeOf(std::move(a)), QStringLiteral("2"));
    }

    void closeRefusesNewWorkAndDrainedWaits()
    {
        SerialQueue queue;
        // A queue that never had work is drained at once, without a turn of the event loop.
        QVERIFY(queue.drained().isReady());

        const Gate gate = makeGate();
        auto accepted = queue.run([gate] { return waitThen(gate, 1); });
        auto queuedBehind = queue.run([] { return value(2); });
        queue.close();
        QVERIFY(queue.isClosed());
        // The refusal arrives through the returned task. An exception thrown by run itself would
        // escape here instead of becoming this text.
        QCOMPARE(outcomeOf(queue.run([] { return value(3); })), QStringLiteral("Bad state: closed"));

        auto drained = queue.drained();
        spinEventLoop();
        // Closing does not drop what was accepted: the first job still waits at its gate, so the
        // queue is not drained yet.
        QVERIFY(!drained.isReady());
        gate->setValue();
        QCOMPARE(outcomeOf(std::move(drained)), QStringLiteral("done"));
        // Once drained has ended, both accepted tasks must already be finished, including the one
        // that had not started when the queue was closed.
        QVERIFY(accepted.isReady());
        QVERIFY(queuedBehind.isReady());
        QCOMPARE(outcomeOf(std::move(accepted)), QStringLiteral("1"));
        QCOMPARE(outcomeOf(std::move(queuedBehind)), QStringLiteral("2"));
    }

    void callerMayQueueAgainWhenResumed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("job done at once") << QStringLiteral("value");
        QTest::newRow("job fails at once") << QStringLiteral("fails");
        QTest::newRow("factory throws") << QStringLiteral("factory");
    }
    void callerMayQueueAgainWhenResumed()
    {
        QFETCH(QString, how);
        SerialQueue queue;
        // The second job is queued while the queue is still dealing with the end of the first. It
        // must neither be lost nor be refused as a job queued from within a job.
        QCOMPARE(outcomeOf(queueAgainWhenDone(&queue, how)), QStringLiteral("9"));
    }

    void jobQueueingOnItsOwnQueueFails()
    {
        SerialQueue queue;
        auto nested = queue.run([&queue] { return runNested(&queue); });
        auto after = queue.run([] { return value(8); });
        // A bounded wait comes first, because a job that waits for itself would otherwise hang the
        // test instead of failing it.
        QTRY_VERIFY2(nested.isReady(), "the job waits for itself");
        QCOMPARE(outcomeOf(std::move(nested)), QStringLiteral("Bad state: own_queue"));
        // The refused nested call ends only the job that made it; the job behind it still gets its
        // turn.
        QCOMPARE(outcomeOf(std::move(after)), QStringLiteral("8"));
    }

    void destroyedQueueFailsJobsNotStarted()
    {
        auto queue = std::make_unique<SerialQueue>();
        QStringList log;
        const Gate gate = makeGate();
        auto running = queue->run([&log, gate] { return step(&log, 1, u'G', gate); });
        auto waiting = queue->run([&log, gate] { return step(&log, 2, u'N', gate); });
        // The first job must have started before the queue goes, or it would count as not started
        // and fail like the second.
        QTRY_COMPARE(log, QStringList{QStringLiteral("start 1")});
        queue.reset();
        // The running job is suspended at this gate with its queue destroyed; it still has to run
        // to its end and deliver its result.
        gate->setValue();
        QCOMPARE(outcomeOf(std::move(running)), QStringLiteral("1"));
        QCOMPARE(outcomeOf(std::move(waiting)), QStringLiteral("Bad state: closed"));
        QCOMPARE(log, (QStringList{QStringLiteral("start 1"), QStringLiteral("end 1")}));
    }

    void keepsFactoryAliveAndMovesResults()
    {
        SerialQueue queue;
        // A capturing lambda coroutine: its captures live in the factory, which the queue
        // keeps until the job's task ends.
        auto kept = queue.run([text = QStringLiteral("kept")]() -> QCoro::Task<QString> {
            co_await nextTurn();
            co_return text;
        });
        auto moved = queue.run([]() -> QCoro::Task<std::unique_ptr<int>> {
            co_await nextTurn();
            co_return std::make_unique<int>(5);
        });
        QCOMPARE(outcomeOf(std::move(kept)), QStringLiteral("kept"));
        // A unique_ptr cannot be copied, so this works only if the result is moved all the way
        // from the job to the caller.
        const std::unique_ptr<int> result = QCoro::waitFor(std::move(moved));
        QVERIFY(result);
        QCOMPARE(*result, 5);
    }
};

VARNEL_TEST(TestSerialQueue)
#include "test_serial_queue.moc"
