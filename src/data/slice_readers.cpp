// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/slice_readers.h"

#include "data/chat_store.h"
#include "data/database.h"

#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <latch>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

// The first turn of a read found a helper that could not read the caller's state of the file.
struct NotShared
{
};

// Ends a read transaction; a read has nothing to lose, so a failure is left to the next BEGIN.
void endRead(sqlite3 *db)
{
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace

struct SliceReaders::Helper
{
    using Job = std::function<void(AppDatabase *, ChatStore *)>;

    explicit Helper(Connect connectTo) : connect(std::move(connectTo)) { }

    void post(Job next)
    {
        {
            const std::lock_guard lock(mutex);
            jobs.push_back(std::move(next));
            if (!thread.joinable())
                thread = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
        }
        wake.notify_one();
    }

    void run(std::stop_token stop)
    {
        std::unique_ptr<AppDatabase> db;
        std::unique_ptr<ChatStore> store;
        while (true) {
            Job next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, stop, [this] { return !jobs.empty(); });
                // Only a read's end can be left when the helpers stop: it still ends the read
                // and frees what the read left.
                if (jobs.empty())
                    break;
                next = std::move(jobs.front());
                jobs.pop_front();
            }
            if (!db && !stop.stop_requested()) {
                try {
                    db = connect();
                    store = std::make_unique<ChatStore>(*db);
                } catch (...) {
                    // This read goes without the helper; the next one tries again.
                    store.reset();
                    db.reset();
                }
            }
            next(db.get(), store.get());
        }
        store.reset();
        if (db)
            db->close();
    }

    Connect connect;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<Job> jobs;
    // Last, so that it is stopped and joined before what it uses goes.
    std::jthread thread;
};

SliceReaders::SliceReaders(Connect connect, int helpers)
{
    for (int i = 0; i < helpers; ++i)
        _helpers.push_back(std::make_unique<Helper>(connect));
}

SliceReaders::~SliceReaders() = default;

int SliceReaders::helpersForThisMachine()
{
    // The helpers, the caller's thread and the UI thread each keep a core: of the cores this
    // process may run on (an affinity mask or a container's CPU set may give it fewer than the
    // machine has; a CPU quota is not seen).
    return std::clamp(QThread::idealThreadCount() - 2, 0, kMostHelpers);
}

void SliceReaders::_onAll(const std::function<void(int helper, AppDatabase *db, ChatStore *store)> &job,
                          const std::function<void()> &alsoHere)
{
    std::latch left(std::ptrdiff_t(_helpers.size()));
    std::vector<std::exception_ptr> errors(_helpers.size() + 1);
    for (size_t i = 0; i < _helpers.size(); ++i) {
        _helpers[i]->post([&job, &errors, &left, i](AppDatabase *db, ChatStore *store) {
            try {
                job(int(i), db, store);
            } catch (...) {
                errors[i + 1] = std::current_exception();
            }
            left.count_down();
        });
    }
    try {
        alsoHere();
    } catch (...) {
        errors[0] = std::current_exception();
    }
    // The helpers use what this frame holds: wait for every one, even after a failure.
    left.wait();
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

bool SliceReaders::onOneSnapshot(AppDatabase &here, ChatStore &hereStore,
                                 const std::function<void(const Each &each)> &read)
{
    sqlite3 *hereDb = here.db();
    // A statement stepped and not reset also holds a read open, and a snapshot taken inside one
    // could be checkpointed away.
    if (_helpers.empty() || !hereDb || here.inTransaction() || sqlite3_txn_state(hereDb, nullptr) != SQLITE_TXN_NONE)
        return false;
    // The caller's read opens first and takes its snapshot, which the helpers open in the read's
    // first turn: they read the caller's state of the file whatever was committed since, and need
    // no turn of their own to begin. A snapshot taken by the call that opens the read is kept from
    // checkpoints until the read ends.
    if (sqlite3_exec(hereDb, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_snapshot *taken = nullptr;
    const int taking = sqlite3_snapshot_get(hereDb, "main", &taken);
    const std::unique_ptr<sqlite3_snapshot, void (*)(sqlite3_snapshot *)> snapshot(
        taking == SQLITE_OK ? taken : nullptr, sqlite3_snapshot_free);
    // A write-ahead log with no commit in it yet offers no snapshot: then all read the database
    // file, which cannot change while they do (a reader of the bare file holds off every
    // checkpoint), as long as no helper finds a snapshot either.
    if (taking != SQLITE_OK
        && (taking != SQLITE_ERROR
            || sqlite3_exec(hereDb, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        endRead(hereDb);
        return false;
    }
    // The connections with a read to end, the caller's first.
    std::vector<sqlite3 *> handles(_helpers.size() + 1, nullptr);
    handles[0] = hereDb;
    // Whether a helper now reads what the caller reads. Its connection reads first (one that never
    // read may not know the file is in WAL mode, and then cannot open a snapshot).
    const auto join = [&handles, &snapshot, taking](int helper, AppDatabase *db) {
        sqlite3 *handle = db ? db->db() : nullptr;
        if (!handle || sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        handles[size_t(helper) + 1] = handle;
        if (sqlite3_exec(handle, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        if (snapshot)
            return sqlite3_snapshot_open(handle, "main", snapshot.get()) == SQLITE_OK;
        sqlite3_snapshot *found = nullptr;
        const int finding = sqlite3_snapshot_get(handle, "main", &found);
        if (finding == SQLITE_OK)
            sqlite3_snapshot_free(found);
        return finding == taking;
    };
    std::vector<char> joined(_helpers.size(), 0);
    bool first = true;
    // Stays so even if read catches what each() throws: no later turn runs, and the read is dropped.
    bool notShared = false;
    SliceJob endJob;
    const Each each(
        [this, &hereStore, &join, &joined, &first, &notShared](const SliceJob &job) {
            if (notShared)
                throw NotShared();
            if (!std::exchange(first, false)) {
                _onAll([&job](int helper, AppDatabase *, ChatStore *store) { job(helper + 1, *store); },
                       [&job, &hereStore] { job(0, hereStore); });
                return;
            }
            std::exception_ptr failed;
            try {
                _onAll(
                    [&job, &join, &joined](int helper, AppDatabase *db, ChatStore *store) {
                        joined[size_t(helper)] = join(helper, db) ? 1 : 0;
                        if (joined[size_t(helper)] == 1)
                            job(helper + 1, *store);
                    },
                    [&job, &hereStore] { job(0, hereStore); });
            } catch (...) {
                failed = std::current_exception();
            }
            // A job that failed read the caller's snapshot (a helper that did not join ran none):
            // its failure is the read's, not a reason to read again alone.
            if (failed)
                std::rethrow_exception(failed);
            if (std::find(joined.begin(), joined.end(), 0) != joined.end()) {
                notShared = true;
                throw NotShared();
            }
        },
        [&endJob](SliceJob job) { endJob = std::move(job); });
    try {
        read(each);
    } catch (const NotShared &) {
        _endReads(handles, nullptr, hereStore);
        return false;
    } catch (...) {
        // A failed read's end job may use what the failure took away.
        _endReads(handles, nullptr, hereStore);
        throw;
    }
    if (notShared) {
        _endReads(handles, nullptr, hereStore);
        return false;
    }
    _endReads(handles, endJob, hereStore);
    return true;
}

void SliceReaders::_endReads(const std::vector<sqlite3 *> &handles, const SliceJob &endJob, ChatStore &hereStore)
{
    // The helpers end theirs on their own threads after the caller has gone on; each one's next
    // job comes after, so the next read starts on what its end has freed.
    for (size_t i = 0; i < _helpers.size(); ++i) {
        // A helper that began no read ran no job: it has nothing to end or free.
        if (!handles[i + 1])
            continue;
        _helpers[i]->post([endJob, slice = int(i) + 1](AppDatabase *db, ChatStore *store) {
            if (endJob && store)
                endJob(slice, *store);
            if (db && db->db()) {
                endRead(db->db());
                // Any commit elsewhere empties a reader's page cache before its next read, so a
                // helper's pages would only hold memory until then.
                sqlite3_db_release_memory(db->db());
            }
        });
    }
    if (endJob)
        endJob(0, hereStore);
    endRead(handles[0]);
}
