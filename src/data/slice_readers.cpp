// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/slice_readers.h"

#include "data/chat_store.h"
#include "data/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <latch>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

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
            job = std::move(next);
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
                wake.wait(lock, stop, [this] { return bool(job); });
                if (stop.stop_requested())
                    break;
                next = std::move(job);
                job = nullptr;
            }
            if (!db) {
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
    Job job;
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
    // The helpers, the caller's thread and the UI thread each keep a core.
    return std::clamp(int(std::thread::hardware_concurrency()) - 2, 0, kMostHelpers);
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
    if (_helpers.empty() || !hereDb || here.inTransaction())
        return false;
    // Each connection opens a read transaction of its own; they share one state of the file
    // when their snapshots compare equal. A write-ahead log with no commit in it yet offers no
    // snapshot: then none must, and all read the database file, which cannot change while they
    // do (a reader of the bare file holds off every checkpoint).
    std::vector<sqlite3 *> handles(_helpers.size() + 1, nullptr);
    std::vector<sqlite3_snapshot *> snapshots(handles.size(), nullptr);
    std::vector<int> opened(handles.size(), SQLITE_ERROR);
    const auto begin = [&handles, &snapshots, &opened](size_t at, sqlite3 *handle) {
        if (!handle || sqlite3_exec(handle, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr)
                != SQLITE_OK)
            return;
        handles[at] = handle;
        opened[at] = sqlite3_snapshot_get(handle, "main", &snapshots[at]);
    };
    _onAll([&begin](int helper, AppDatabase *db, ChatStore *) { begin(size_t(helper) + 1, db ? db->db() : nullptr); },
           [&begin, hereDb] { begin(0, hereDb); });
    bool shared = std::find(handles.begin(), handles.end(), nullptr) == handles.end();
    for (size_t i = 0; i < handles.size() && shared; ++i) {
        if (opened[i] != opened[0] || (opened[i] != SQLITE_OK && opened[i] != SQLITE_ERROR))
            shared = false;
        else if (opened[i] == SQLITE_OK && sqlite3_snapshot_cmp(snapshots[i], snapshots[0]) != 0)
            shared = false;
    }
    for (sqlite3_snapshot *snapshot : snapshots) {
        if (snapshot)
            sqlite3_snapshot_free(snapshot);
    }
    SliceJob endJob;
    const auto endAll = [this, &handles, &endJob, &hereStore] {
        _onAll(
            [&handles, &endJob](int helper, AppDatabase *, ChatStore *store) {
                if (endJob && store)
                    endJob(helper + 1, *store);
                if (sqlite3 *handle = handles[size_t(helper) + 1]) {
                    endRead(handle);
                    // Any commit elsewhere empties a reader's page cache before its next read,
                    // so a helper's pages would only hold memory until then.
                    sqlite3_db_release_memory(handle);
                }
            },
            [&handles, &endJob, &hereStore] {
                if (endJob)
                    endJob(0, hereStore);
                if (handles[0])
                    endRead(handles[0]);
            });
    };
    if (!shared) {
        endAll();
        return false;
    }
    const Each each(
        [this, &hereStore](const SliceJob &job) {
            _onAll([&job](int helper, AppDatabase *, ChatStore *store) { job(helper + 1, *store); },
                   [&job, &hereStore] { job(0, hereStore); });
        },
        [&endJob](SliceJob job) { endJob = std::move(job); });
    try {
        read(each);
    } catch (...) {
        // A failed read's end job may use what the failure took away.
        endJob = nullptr;
        endAll();
        throw;
    }
    endAll();
    return true;
}
