// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_store_fixture.h"
#include "data/slice_readers.h"
#include "test_registry.h"

#include <QTest>

#include <sqlite3.h>

#include <mutex>
#include <set>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace store_ids;

// What one slice saw: the number of chats in the file, read on the slice's own connection.
int64_t countOn(AppDatabase &db)
{
    Statement row = db.cached("SELECT count(*) FROM chats");
    row.next();
    return row.int64(0);
}

// Whether every read on the file has ended: a checkpoint that empties the log waits for the
// readers (a write would not: it goes through beside them).
bool noReadOpen(const QString &path)
{
    auto other = AppDatabase::attach(path, TempDatabase::key());
    Statement busy = other->cached("PRAGMA wal_checkpoint(TRUNCATE)");
    busy.next();
    return busy.int64(0) == 0;
}

} // namespace

class TestSliceReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every slice runs once, each on a connection of its own, and all see the same file: one
    // whose log has commits, and one reopened with an empty log, which offers no snapshot. The
    // end job runs on every slice after the read has returned, before the next read, and no read
    // stays open.
    void everySliceRunsOnceOnItsOwnConnection_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::newRow("commits in the log") << false;
        QTest::newRow("empty log") << true;
    }

    void everySliceRunsOnceOnItsOwnConnection()
    {
        QFETCH(bool, reopened);
        TempDatabase file;
        std::unique_ptr<AppDatabase> db = file.open();
        ChatStore writer(*db);
        writer.upsertChat(QStringLiteral("one"), ChatType::direct, QString(), me, StoreFixture::at(0), StoreFixture::at(0));
        writer.addMember(QStringLiteral("one"), me);
        if (reopened) {
            db->close();
            db = file.open();
            sqlite3_snapshot *none = nullptr;
            db->exec("BEGIN");
            QCOMPARE(sqlite3_snapshot_get(db->db(), "main", &none), SQLITE_ERROR);
            db->exec("COMMIT");
        }
        ChatStore here(*db);
        std::mutex mutex;
        std::set<int> slices;
        std::set<ChatStore *> stores;
        std::set<int64_t> seen;
        bool returned = false;
        std::set<int> endedAfterTheRead;
        SliceReaders readers(db->attacher(), 3);
        QVERIFY(readers.onOneSnapshot(*db, here, [&](const SliceReaders::Each &each) {
            each([&](int slice, ChatStore &store) {
                const std::lock_guard lock(mutex);
                slices.insert(slice);
                stores.insert(&store);
            });
            each([&](int, ChatStore &store) {
                const int64_t chats = store.chatListRows(me).size();
                const std::lock_guard lock(mutex);
                seen.insert(chats);
            });
            each.atEnd([&](int slice, ChatStore &) {
                const std::lock_guard lock(mutex);
                if (returned)
                    endedAfterTheRead.insert(slice);
            });
            returned = true;
        }));
        QCOMPARE(slices, (std::set<int>{0, 1, 2, 3}));
        QCOMPARE(stores.size(), size_t(4));
        QVERIFY(stores.contains(&here));
        QCOMPARE(seen, (std::set<int64_t>{1}));
        QCOMPARE(sqlite3_get_autocommit(db->db()), 1);
        std::set<int> endedBeforeTheNextRead;
        QVERIFY(readers.onOneSnapshot(*db, here, [&](const SliceReaders::Each &each) {
            each([&](int, ChatStore &) {
                const std::lock_guard lock(mutex);
                endedBeforeTheNextRead = endedAfterTheRead;
            });
        }));
        QCOMPARE(endedBeforeTheNextRead, slices);
        QVERIFY(noReadOpen(file.path()));
    }

    // A commit that lands after the caller's read began but before a helper joins it: the helper
    // still reads the caller's state of the file. A file that offered no snapshot (an empty log)
    // cannot be read so: then the caller reads alone.
    void aCommitBeforeAHelperJoinsIsNotSeen_data()
    {
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<bool>("shared");
        QTest::newRow("commits in the log") << false << true;
        QTest::newRow("empty log") << true << false;
    }

    void aCommitBeforeAHelperJoinsIsNotSeen()
    {
        QFETCH(bool, reopened);
        QFETCH(bool, shared);
        TempDatabase file;
        std::unique_ptr<AppDatabase> db = file.open();
        {
            ChatStore writer(*db);
            writer.upsertChat(QStringLiteral("one"), ChatType::group, QStringLiteral("before"), me, StoreFixture::at(0),
                              StoreFixture::at(0));
            writer.addMember(QStringLiteral("one"), me);
        }
        if (reopened) {
            db->close();
            db = file.open();
        }
        ChatStore here(*db);
        sqlite3 *hereHandle = db->db();
        const QString path = file.path();
        bool raced = false;
        const SliceReaders::Connect connect = [hereHandle, path, &raced] {
            // The caller's read is open: commit under it and checkpoint what may be, then join.
            while (sqlite3_txn_state(hereHandle, "main") != SQLITE_TXN_READ)
                std::this_thread::yield();
            if (!raced) {
                auto writer = AppDatabase::attach(path, TempDatabase::key());
                writer->cached("UPDATE chats SET title = 'raced'").run();
                writer->exec("PRAGMA wal_checkpoint(PASSIVE)");
                raced = true;
            }
            return AppDatabase::attach(path, TempDatabase::key());
        };
        SliceReaders readers(connect, 1);
        std::mutex mutex;
        std::set<QString> titles;
        int turns = 0;
        const auto readTitles = [&](const SliceReaders::Each &each) {
            each([&](int, ChatStore &store) {
                const std::optional<Chat> chat = store.getChat(QStringLiteral("one"), me);
                const std::lock_guard lock(mutex);
                titles.insert(chat ? chat->title : QStringLiteral("none"));
            });
            ++turns;
        };
        QCOMPARE(readers.onOneSnapshot(*db, here, readTitles), shared);
        QVERIFY(raced);
        QCOMPARE(turns, shared ? 1 : 0);
        if (shared)
            QCOMPARE(titles, (std::set<QString>{QStringLiteral("before")}));
        QCOMPARE(sqlite3_get_autocommit(hereHandle), 1);
        // The next read has the helper connected already and shares one state again.
        titles.clear();
        QVERIFY(readers.onOneSnapshot(*db, here, readTitles));
        QCOMPARE(titles, (std::set<QString>{QStringLiteral("raced")}));
    }

    // No helper, or a read inside a transaction: nothing runs. A helper that cannot connect
    // stops the read at its first turn.
    void noSharedReadInsideATransactionOrWithoutAHelper()
    {
        StoreFixture f;
        f.chat(QStringLiteral("one"), {me});
        const auto never = [](const SliceReaders::Each &) { QFAIL("the read ran"); };
        SliceReaders readers(f.db->attacher(), 2);
        f.db->tx([&] { QVERIFY(!readers.onOneSnapshot(*f.db, f.store, never)); });
        SliceReaders none(f.db->attacher(), 0);
        QVERIFY(!none.onOneSnapshot(*f.db, f.store, never));
        SliceReaders unreachable([]() -> std::unique_ptr<AppDatabase> { throw std::runtime_error("no file"); }, 2);
        int turns = 0;
        QVERIFY(!unreachable.onOneSnapshot(*f.db, f.store, [&turns](const SliceReaders::Each &each) {
            each([](int, ChatStore &) { });
            ++turns;
        }));
        QCOMPARE(turns, 0);
        QCOMPARE(sqlite3_get_autocommit(f.db->db()), 1);
        QCOMPARE(countOn(*f.db), 1);
    }

    // A slice that fails: the others finish first, the failure reaches the caller, and no read
    // stays open on any connection.
    void aSlicesFailureReachesTheCallerAfterAllFinished()
    {
        StoreFixture f;
        f.chat(QStringLiteral("one"), {me});
        SliceReaders readers(f.db->attacher(), 2);
        std::atomic<int> finished = 0;
        try {
            readers.onOneSnapshot(*f.db, f.store, [&finished](const SliceReaders::Each &each) {
                each([&finished](int slice, ChatStore &) {
                    if (slice == 1)
                        throw std::runtime_error("slice failed");
                    ++finished;
                });
            });
            QFAIL("no failure");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("slice failed"));
        }
        QCOMPARE(finished.load(), 2);
        QCOMPARE(sqlite3_get_autocommit(f.db->db()), 1);
        QVERIFY(noReadOpen(f.file.path()));
        QCOMPARE(countOn(*f.db), 1);
    }
};

VARNEL_TEST(TestSliceReaders)

#include "test_slice_readers.moc"
