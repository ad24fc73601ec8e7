// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/detach.h"
#include "core/errors.h"
#include "core/next_turn.h"
#include "test_registry.h"

#include <QTest>

namespace {

QCoro::Task<int> failLater(bool *reachedEnd)
{
    co_await nextTurn();
    *reachedEnd = true;
    throw StateError(QStringLiteral("boom"));
}

QCoro::Task<void> failAtOnce()
{
    throw StateError(QStringLiteral("boom"));
    co_return;
}

} // namespace

class TestDetach : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsOnAndSwallowsFailures()
    {
        bool reachedEnd = false;
        detach(failLater(&reachedEnd));
        detach(failAtOnce());
        QVERIFY(!reachedEnd);
        QTRY_VERIFY(reachedEnd);
        // The failure has gone nowhere: the next turns of the loop run normally.
        QCoreApplication::processEvents();
    }
};

VARNEL_TEST(TestDetach)
#include "test_detach.moc"
