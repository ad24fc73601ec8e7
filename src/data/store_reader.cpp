// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/store_reader.h"

#include "data/chat_store.h"
#include "data/database.h"

#include <sqlite3.h>

// Queues reads as jobs for one worker thread, which opens its connection when the first job
// arrives and runs them in order. Short message windows and chat lists that need no full read are
// answered on the caller's store instead. The mutex guards the queue, the closed flag and the
// pointer close() uses to interrupt a running read. Each job is called exactly once, with a store
// or with null, so that a waiting coroutine is always resumed.
StoreReader::StoreReader(Connect connect) : _connect(std::move(connect)) { }

StoreReader::~StoreReader()
{
    close();
}

// A limit of 250 is read right here, 251 goes to the worker.
QCoro::Task<QList<Message>> StoreReader::listMessages(ChatStore &here, QString chatId, QString viewer,
                                                      std::optional<int64_t> beforeSeq, int limit)
{
    if (limit <= kInlineRows)
        co_return here.listMessages(chatId, viewer, beforeSeq, limit);
    const auto readWindow = [chatId, viewer, beforeSeq, limit](ChatStore &store) {
        return store.listMessages(chatId, viewer, beforeSeq, limit);
    };
    co_return co_await read(readWindow);
}

QCoro::Task<QList<Chat>> StoreReader::listChats(ChatStore &here, QString viewer, bool archived)
{
    const std::optional<uint64_t> serial = here.chatListWholeReadNeeded(viewer);
    if (!serial)
        co_return here.listChats(viewer, archived);
    // The reader may be closed or destroyed while this coroutine waits, so the check after it uses
    // this local weak pointer and touches no member before it has passed.
    const std::weak_ptr<int> open = _lifetime;
    const auto readRows = [viewer](ChatStore &store) { return ChatListCache::prepare(store.chatListRows(viewer)); };
    std::shared_ptr<ChatListCache::ViewerList> whole = co_await read(readRows);
    if (open.expired())
        throw StateError(QStringLiteral("the reader is closed"));
    std::shared_ptr<ChatListCache::ViewerList> dropped = here.adoptChatList(viewer, std::move(whole), *serial);
    // The replaced list can be large; the worker frees it if this was the last reference.
    if (dropped)
        _letGo(std::move(dropped));
    co_return here.keptChatList(viewer, archived);
}

void StoreReader::_letGo(std::shared_ptr<void> held)
{
    // Freed by the job's end on the worker; inline once closed.
    _post([held = std::move(held)](ChatStore *, const std::exception_ptr &) mutable { held.reset(); });
}

void StoreReader::_post(Job job)
{
    {
        const std::lock_guard lock(_mutex);
        if (!_closed) {
            _jobs.push_back(std::move(job));
            // Started at the first read: a workspace that never reads a long window has no thread.
            if (!_thread.joinable())
                _thread = std::jthread([this](std::stop_token stop) { _run(std::move(stop)); });
            _wake.notify_one();
            return;
        }
    }
    // Reached once closed, with the lock released: the job runs on the calling thread and, given
    // no store, fails its read.
    job(nullptr, nullptr);
}

ChatStore &StoreReader::_usable(ChatStore *store, const std::exception_ptr &unavailable)
{
    if (store)
        return *store;
    if (unavailable)
        std::rethrow_exception(unavailable);
    throw StateError(QStringLiteral("the reader is closed"));
}

void StoreReader::_run(std::stop_token stop)
{
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<ChatStore> store;
    while (true) {
        // Declared inside the loop so that the job and what it captured are destroyed before the
        // next wait.
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, stop, [this] { return !_jobs.empty(); });
            // A stop wins over queued jobs; close() fails those.
            if (stop.stop_requested())
                break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (!db) {
            try {
                std::unique_ptr<AppDatabase> opened = _connect();
                store = std::make_unique<ChatStore>(*opened);
                if (const int helpers = SliceReaders::helpersForThisMachine(); helpers > 0)
                    store->readWholeListsWith(std::make_shared<SliceReaders>(_connect, helpers));
                db = std::move(opened);
                // Published under the lock because close() reads it from another thread.
                const std::lock_guard lock(_mutex);
                _open = db.get();
            } catch (...) {
                // This read gets the reason; the next one tries again.
                job(nullptr, std::current_exception());
                continue;
            }
        }
        job(store.get(), nullptr);
    }
    // _open is cleared under the lock before the connection closes, so close() cannot interrupt a
    // closed one. The store goes first, as it works on db.
    const std::lock_guard lock(_mutex);
    _open = nullptr;
    store.reset();
    if (db)
        db->close();
}

// Must not be called from a job: the worker cannot join itself.
void StoreReader::close()
{
    std::deque<Job> left;
    {
        const std::lock_guard lock(_mutex);
        if (_closed)
            return;
        _closed = true;
        // Drops the one strong reference, which expires the weak pointers held by waiting
        // listChats() calls.
        _lifetime.reset();
        if (_thread.joinable()) {
            _thread.request_stop();
            if (_open && _open->db())
                sqlite3_interrupt(_open->db());
        }
        left.swap(_jobs);
    }
    if (_thread.joinable())
        _thread.join();
    // Run after the join and outside the lock; each gets no store and so ends in StateError.
    for (Job &job : left)
        job(nullptr, nullptr);
}
