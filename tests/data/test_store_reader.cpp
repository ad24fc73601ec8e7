// SPDX-License-Identifier: GPL-3.0-or-later
// Reads on the worker's own connection while the UI thread's connection writes.
#include "async_test.h"
#include "chat_store_fixture.h"
#include "data/store_reader.h"
#include "test_registry.h"

#include <QTest>

#include <latch>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The ids of the chat's newest hundred messages, as the worker reads them.
QCoro::Task<QStringList> idsOnWorker(StoreReader &reader)
{
    const auto readIds = [](ChatStore &store) {
        return StoreFixture::ids(store.listMessages(store_ids::chat, store_ids::me, std::nullopt, 100));
    };
    // Awaiting here instead of returning the reader's task keeps readIds alive in this coroutine's
    // frame until the read is done. The reader is held by reference and must outlive the task.
    co_return co_await reader.read(readIds);
}

struct ReaderFixture : StoreFixture
{
    ReaderFixture()
    {
        user(store_ids::me);
        user(store_ids::bob);
        chat(store_ids::chat, {store_ids::me, store_ids::bob});
    }
    // Built from the base's db, which exists by then because bases are constructed first, and
    // destroyed before it.
    StoreReader reader{db->attacher()};
};

} // namespace

class TestStoreReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seesEveryCommitMadeBeforeTheRead()
    {
        ReaderFixture f;
        QStringList written;
        // One connection kept across reads: a statement left open would pin an old snapshot.
        for (int i = 1; i <= 12; ++i) {
            // The expected list grows with each commit: on the third round the worker must return
            // m1, m2 and m3.
            written << f.message(u"m%1"_s.arg(i), store_ids::chat, i, store_ids::bob).id;
            QCOMPARE(QCoro::waitFor(idsOnWorker(f.reader)), written);
        }
    }

    void readsBesideAnOpenWriteWithoutWaiting()
    {
        ReaderFixture f;
        f.message(u"old"_s, store_ids::chat, 1, store_ids::bob);
        QStringList duringWrite;
        f.db->tx([&] {
            f.message(u"uncommitted"_s, store_ids::chat, 2, store_ids::bob);
            // Waits inside the transaction callback, so the read has to finish while the write is
            // still open. If it needed the writer to end first, this would never return.
            duringWrite = QCoro::waitFor(idsOnWorker(f.reader));
        });
        QCOMPARE(duringWrite, QStringList{u"old"_s});
        QCOMPARE(QCoro::waitFor(idsOnWorker(f.reader)), (QStringList{u"old"_s, u"uncommitted"_s}));
    }

    void failuresReachTheAwaitingCoroutine_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("the query throws") << u"query"_s << u"RepositoryException(error_not_found)"_s;
        QTest::newRow("the connection cannot open") << u"connect"_s << u"StorageException(open_failed)"_s;
    }
    void failuresReachTheAwaitingCoroutine()
    {
        QFETCH(QString, what);
        QFETCH(QString, outcome);
        ReaderFixture f;
        f.message(u"m1"_s, store_ids::chat, 1, store_ids::bob);
        // The first connection attempt fails, the next one works.
        auto attempts = std::make_shared<std::atomic<int>>(0);
        // The shared pointer makes copies of this callback count the same attempts. fetch_add
        // returns the old value, so the first call sees 0 and throws and the second reaches
        // attach(). In the query row the counter is not touched.
        StoreReader reader([what, attempts, attach = f.db->attacher()] {
            if (what == u"connect"_s && attempts->fetch_add(1) == 0)
                throw StorageException(u"open_failed"_s);
            return attach();
        });
        const auto failing = [what](ChatStore &store) {
            if (what == u"query"_s)
                throw RepositoryException(u"error_not_found"_s);
            return StoreFixture::ids(store.listMessages(store_ids::chat, store_ids::me, std::nullopt, 10));
        };
        QCOMPARE(outcomeOf(reader.read(failing)), outcome);
        // The reader carries on.
        QCOMPARE(QCoro::waitFor(idsOnWorker(reader)), QStringList{u"m1"_s});
    }

    void closeWaitsForTheRunningReadAndFailsTheRest()
    {
        ReaderFixture f;
        // One latch reports that the worker has entered the read, the other keeps it there until
        // the test lets go.
        std::latch started(1);
        std::latch release(1);
        const auto blocking = [&started, &release](ChatStore &) {
            started.count_down();
            release.wait();
            return 7;
        };
        QCoro::Task<QString> running = describeOutcome(f.reader.read(blocking));
        // QCoro tasks start at once, without being awaited. Waiting here makes sure the worker is
        // busy before the second read is queued behind it.
        started.wait();
        QCoro::Task<QString> waiting = describeOutcome(idsOnWorker(f.reader));
        // close() blocks until the running read ends, so calling it on this thread would deadlock:
        // the release below would never be reached.
        std::thread closer([&f] { f.reader.close(); });
        // Once closed, a read fails at once, without the worker.
        while (!describeOutcome(idsOnWorker(f.reader)).isReady()) {
        }
        // Released only after the loop has seen the reader closed; otherwise the worker could pick
        // up the queued read and complete it.
        release.count_down();
        closer.join();
        QCOMPARE(QCoro::waitFor(std::move(running)), u"7"_s);
        QCOMPARE(QCoro::waitFor(std::move(waiting)), u"Bad state: the reader is closed"_s);
        QCOMPARE(outcomeOf(idsOnWorker(f.reader)), u"Bad state: the reader is closed"_s);
        // A repeated close must return rather than wait, with no read left to finish.
        f.reader.close();
    }
};

VARNEL_TEST(TestStoreReader)
#include "test_store_reader.moc"
