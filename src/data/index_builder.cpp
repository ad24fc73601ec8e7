// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/index_builder.h"

#include "core/errors.h"
#include "data/chat_tails.h"
#include "data/database.h"
#include "data/search_index.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Waits, or returns at once when a stop is asked for.
void pause(const std::stop_token &stop, std::chrono::milliseconds time)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, time, [] { return false; });
}

} // namespace

struct IndexBuilder::Running
{
    std::mutex mutex;
    sqlite3 *connection = nullptr;
};

IndexBuilder::IndexBuilder(QString path, QString key) : _path(std::move(path)), _key(std::move(key)) { }

IndexBuilder::~IndexBuilder()
{
    stop();
}

void IndexBuilder::start()
{
    stop();
    _running = std::make_shared<Running>();
    _thread = std::jthread(&IndexBuilder::run, _running, _path, _key);
}

void IndexBuilder::stop()
{
    if (!_thread.joinable())
        return;
    _thread.request_stop();
    {
        // The first step makes an index over all messages, a second or more on a long history.
        const std::lock_guard lock(_running->mutex);
        if (_running->connection)
            sqlite3_interrupt(_running->connection);
    }
    _thread.join();
}

void IndexBuilder::run(std::stop_token stop, std::shared_ptr<Running> running, QString path, QString key)
{
    std::unique_ptr<AppDatabase> db;
    try {
        db = AppDatabase::attach(path, key);
        {
            const std::lock_guard lock(running->mutex);
            running->connection = db->db();
        }
        while (!stop.stop_requested()) {
            try {
                if (chat_tails::buildStep(*db, kTailPageSize) && search_index::buildStep(*db, kPageSize)
                    && search_index::mergeStep(*db, kMergePages))
                    break;
                // Between pages the lock is free long enough for a waiting writer to take it.
                pause(stop, std::chrono::milliseconds(3));
            } catch (const SqliteException &e) {
                // A long transaction of the UI thread (a restore): try again later.
                if ((e.resultCode() & 0xff) != SQLITE_BUSY)
                    throw;
                pause(stop, std::chrono::milliseconds(50));
            }
        }
    } catch (...) {
        // A file that cannot be indexed keeps being read without the index; an interrupted
        // page was rolled back and is done again by the next build.
    }
    const std::lock_guard lock(running->mutex);
    running->connection = nullptr;
    if (db)
        db->close();
}
