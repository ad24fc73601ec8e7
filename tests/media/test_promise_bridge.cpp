// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "media/gst_runtime.h"
#include "media/promise_bridge.h"
#include "task_result.h"
#include "test_registry.h"

#include <QTest>
#include <QThread>

#include <thread>

namespace {

// Takes media::awaitPromise through the ways a GstPromise can end and compares the text of the
// outcome. A coroutine waits on behalf of an owner object and a shared PendingPromises, the start
// callback hands the promise out to the test, and a detached thread then settles it. Where the
// owner is destroyed or the promises are interrupted, that happens before the thread starts.
enum class Ending { Reply, ErrorReply, Interrupt, Expire, OwnerGone };

// The answer's "value", or how the wait failed; and on which thread the waiter resumed.
QCoro::Task<QString> valueOf(QObject *owner, std::shared_ptr<media::PendingPromises> pending,
                             std::function<void(GstPromise *)> start, bool *resumedOnUiThread)
{
    // A failed wait leaves here as an exception, so the flag below keeps its false and
    // describeOutcome turns the error into text.
    const media::StructurePtr reply = co_await media::awaitPromise(owner, std::move(pending), std::move(start));
    *resumedOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    gint value = 0;
    // A null reply and a reply without an int "value" give the same text; the empty structure in
    // interruptingTwiceIsHarmless ends up here.
    if (!reply || !gst_structure_get_int(reply.get(), "value", &value))
        co_return QStringLiteral("no value");
    co_return QString::number(value);
}

// Settles the promise from another thread, the way GStreamer's threads do.
void settleElsewhere(GstPromise *promise, Ending ending)
{
    // The thread takes over the caller's reference, which keeps the promise valid after detach,
    // and drops it as its last step.
    std::thread([promise, ending] {
        switch (ending) {
        // OwnerGone sends the same good answer as Reply: the owner is already destroyed, so even
        // 42 has to come out as "gone".
        case Ending::Reply:
        case Ending::OwnerGone:
            gst_promise_reply(promise, gst_structure_new("answer", "value", G_TYPE_INT, 42, nullptr));
            break;
        case Ending::ErrorReply: {
            GError *error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "refused here");
            // The structure holds its own copy of the error, so the local one is freed below; the
            // promise takes the structure over.
            gst_promise_reply(promise, gst_structure_new("answer", "error", G_TYPE_ERROR, error, nullptr));
            g_error_free(error);
            break;
        }
        case Ending::Expire:
            gst_promise_expire(promise);
            break;
        // interruptAll has run by now, so what remains is to release the extra reference.
        case Ending::Interrupt:
            break;
        }
        gst_promise_unref(promise);
    }).detach();
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestPromiseBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        resultOf(media::ensureStarted());
        QVERIFY(media::started());
    }

    void endings_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("reply") << Ending::Reply << QStringLiteral("42");
        QTest::newRow("reply with an error") << Ending::ErrorReply << QStringLiteral("MediaError(refused)");
        QTest::newRow("interrupted by its owner's close") << Ending::Interrupt << QStringLiteral("MediaError(promise_interrupted)");
        QTest::newRow("expired") << Ending::Expire << QStringLiteral("MediaError(promise_expired)");
        QTest::newRow("owner destroyed before the reply") << Ending::OwnerGone << QStringLiteral("MediaError(gone)");
    }
    void endings()
    {
        QFETCH(Ending, ending);
        QFETCH(QString, outcome);
        auto owner = std::make_unique<QObject>();
        auto pending = std::make_shared<media::PendingPromises>();
        GstPromise *handedOut = nullptr;
        const std::function<void(GstPromise *)> start = [&handedOut](GstPromise *promise) {
            // Without this reference the promise could be gone before the other thread settles it.
            handedOut = gst_promise_ref(promise);
        };
        bool resumedOnUiThread = false;
        auto task = describeOutcome(valueOf(owner.get(), pending, start, &resumedOnUiThread));
        QVERIFY(handedOut);
        // Nothing resumes before the queued call: the reply must not run inside GStreamer's thread.
        spinEventLoop();
        if (ending == Ending::OwnerGone)
            owner.reset();
        if (ending == Ending::Interrupt)
            pending->interruptAll();
        settleElsewhere(handedOut, ending);
        // waitFor runs the event loop, which lets the queued resumption reach this thread.
        QCOMPARE(QCoro::waitFor(std::move(task)), outcome);
        if (ending == Ending::Reply)
            QVERIFY(resumedOnUiThread);
    }

    void interruptingTwiceIsHarmless()
    {
        auto pending = std::make_shared<media::PendingPromises>();
        QObject owner;
        const std::function<void(GstPromise *)> start = [](GstPromise *promise) {
            // Answering inside start means the reply is there before start has returned, a case
            // the wait must cope with.
            gst_promise_reply(promise, gst_structure_new_empty("answer"));
        };
        bool resumedOnUiThread = false;
        QCOMPARE(outcomeOf(valueOf(&owner, pending, start, &resumedOnUiThread)), QStringLiteral("no value"));
        pending->interruptAll();
        pending->interruptAll();
    }
};

VARNEL_TEST(TestPromiseBridge)
#include "test_promise_bridge.moc"
