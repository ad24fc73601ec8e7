// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/lifetime_guard.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

namespace {

// Checks that a coroutine member can tell, after a suspension, that its object was disposed or
// destroyed meanwhile. The worker takes a token before it waits on the gate; the test then keeps,
// disposes or destroys the worker, opens the gate, and compares the task's answer with a counter
// that lives outside the worker.
class Worker
{
public:
    explicit Worker(int *touched) : _touched(touched) { }
    void dispose() { _guard.retire(); }

    QCoro::Task<bool> work(Gate gate)
    {
        const auto alive = _guard.token();
        co_await gate->ready();
        // The token is a local of the coroutine frame, so it outlives the worker. _touched is a
        // member and may be read only after this check.
        if (!alive)
            co_return false;
        ++*_touched;
        co_return true;
    }

private:
    LifetimeGuard _guard;
    int *_touched;
};

} // namespace

class TestLifetimeGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void suspendedMemberStopsWhenItsObjectIsGone_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object kept") << QStringLiteral("nothing") << QStringLiteral("true");
        QTest::newRow("object disposed") << QStringLiteral("dispose") << QStringLiteral("false");
        QTest::newRow("object destroyed") << QStringLiteral("destroy") << QStringLiteral("false");
    }
    void suspendedMemberStopsWhenItsObjectIsGone()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, expected);
        int touched = 0;
        auto worker = std::make_unique<Worker>(&touched);
        const Gate gate = makeGate();
        auto working = worker->work(gate);
        if (meanwhile == u"dispose")
            worker->dispose();
        else if (meanwhile == u"destroy")
            worker.reset();
        gate->setValue();
        QCOMPARE(outcomeOf(std::move(working)), expected);
        QCOMPARE(touched, expected == u"true" ? 1 : 0);
    }
};

VARNEL_TEST(TestLifetimeGuard)
#include "test_lifetime_guard.moc"
