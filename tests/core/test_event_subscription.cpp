// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/event_subscription.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

// Checks that subscribe delivers signals from the event loop and not inside the emitting call.
// Emitter sends bursts of values and Listener collects those that arrive, for as long as its
// context object lives. The tests therefore emit first and let the loop run before they expect
// values.
class Emitter : public QObject
{
    Q_OBJECT

public:
    void emitAll(const QList<int> &values)
    {
        for (int value : values)
            Q_EMIT happened(value);
    }

Q_SIGNALS:
    void happened(int value);
};

namespace {

struct Listener
{
    // Deleting this ends the delivery, while the Listener and its list live on to show whether
    // anything still arrives.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QList<int> received;

    // The lambda keeps this, so a Listener must not move while it is subscribed.
    void listenTo(const Emitter &emitter)
    {
        subscribe(&emitter, &Emitter::happened, context.get(), [this](int value) { received << value; });
    }
};

} // namespace

class TestEventSubscription : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrivesAfterTheEmitterReturnsInOrder()
    {
        Emitter emitter;
        Listener listener;
        listener.listenTo(emitter);
        emitter.emitAll({1, 2, 3});
        QVERIFY2(listener.received.isEmpty(), "delivered inside the emitting call");
        QTRY_COMPARE(listener.received, (QList<int>{1, 2, 3}));
    }

    void onlyEventsEmittedAfterSubscribing()
    {
        Emitter emitter;
        Listener early;
        Listener late;
        early.listenTo(emitter);
        emitter.emitAll({1});
        late.listenTo(emitter); // before 1 is delivered, yet it must not get it
        emitter.emitAll({2});
        QTRY_COMPARE(early.received, (QList<int>{1, 2}));
        // The wait above ends as soon as early has both values. This gives a stray 1 for late time
        // to show up.
        spinEventLoop();
        QCOMPARE(late.received, QList<int>{2});
    }

    void nothingAfterTheContextIsDeleted_data()
    {
        QTest::addColumn<bool>("deliverFirst");
        QTest::newRow("posted, not yet delivered") << false;
        QTest::newRow("after earlier deliveries") << true;
    }
    void nothingAfterTheContextIsDeleted()
    {
        QFETCH(bool, deliverFirst);
        Emitter emitter;
        Listener listener;
        listener.listenTo(emitter);
        emitter.emitAll({1});
        if (deliverFirst)
            QTRY_COMPARE(listener.received, QList<int>{1});
        emitter.emitAll({2});
        // The 2 is already posted but not delivered, and must be dropped together with the
        // context.
        listener.context.reset();
        emitter.emitAll({3});
        spinEventLoop();
        QCOMPARE(listener.received, deliverFirst ? QList<int>{1} : QList<int>{});
    }
};

VARNEL_TEST(TestEventSubscription)
#include "test_event_subscription.moc"
