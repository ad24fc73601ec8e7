// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"
#include "data/models.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QPromise>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

class AppDatabase;
class ChatStore;

// Answers queries of one database file on a thread of its own, over a connection of its own,
// so that a long read (a chat window of thousands of messages) never holds up the UI thread.
// In WAL mode a reader does not wait for the writer: each read sees every transaction that was
// committed before it was asked for, and nothing of one still open.
//
//   QList<Message> window = co_await reader.read([=](ChatStore &store) { return store.listMessages(...); });
//
// Reads run one at a time in the order they were asked for. The connection is opened at the
// first read. close() interrupts the read in progress; that one and those still waiting fail
// with their error (StateError for the waiting ones), and later reads fail with StateError.
class StoreReader
{
public:
    // Opens the worker's connection; runs on the worker.
    using Connect = std::function<std::unique_ptr<AppDatabase>()>;

    // Messages of a window up to this many are read on the calling thread: about a millisecond,
    // less than the hop to the worker and back through the event loop costs.
    static constexpr int kInlineRows = 250;

    explicit StoreReader(Connect connect);
    ~StoreReader();
    StoreReader(const StoreReader &) = delete;
    StoreReader &operator=(const StoreReader &) = delete;

    // Runs query(store) on the worker and resumes the awaiting coroutine on its own thread with
    // the result, or with the query's exception. The query owns what it captured: it must not
    // share anything with the caller.
    template <typename Query>
    QCoro::Task<std::invoke_result_t<Query &, ChatStore &>> read(Query query)
    {
        using Result = std::invoke_result_t<Query &, ChatStore &>;
        static_assert(!std::is_void_v<Result>, "a read returns what it read");
        auto outcome = std::make_shared<Outcome<Result>>();
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> done = promise->future();
        _post([query = std::move(query), outcome, promise](ChatStore *store, const std::exception_ptr &unavailable) mutable {
            promise->start();
            try {
                outcome->value.emplace(query(_usable(store, unavailable)));
            } catch (...) {
                outcome->error = std::current_exception();
            }
            promise->finish();
        });
        co_await done;
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if (!outcome->value)
            throw StateError(QStringLiteral("the reader is closed"));
        co_return std::move(*outcome->value);
    }

    // ChatStore::listMessages: on the caller's own store (its thread's connection) up to
    // kInlineRows messages, a longer window on the worker.
    QCoro::Task<QList<Message>> listMessages(ChatStore &here, QString chatId, QString viewer,
                                             std::optional<int64_t> beforeSeq, int limit);

    // ChatStore::listChats of the caller's own store, which keeps the list: mended there when
    // few chats changed; else read in full on the worker (the first list of a store, a burst of
    // changes), kept by the caller's store as of the change it had seen when it asked, and
    // answered as read: writes made meanwhile are mended at the next list, not in this answer.
    QCoro::Task<QList<Chat>> listChats(ChatStore &here, QString viewer, bool archived);

    // Interrupts the read in progress, fails the waiting ones and stops the worker. Safe to
    // call twice.
    void close();

private:
    template <typename T>
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // Given the worker's store, or null and why there is none.
    using Job = std::function<void(ChatStore *, const std::exception_ptr &)>;

    // The store, or the reason it cannot answer: its connection failed to open, or StateError.
    static ChatStore &_usable(ChatStore *store, const std::exception_ptr &unavailable);

    void _post(Job job);
    // Hands something large to the worker to be freed there.
    void _letGo(std::shared_ptr<void> held);
    void _run(std::stop_token stop);

    Connect _connect;
    // Gone once closed: a read that finished just before tells its caller's store is gone too.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
    std::mutex _mutex;
    std::condition_variable_any _wake;
    std::deque<Job> _jobs;
    bool _closed = false;
    // The worker's connection while a read may run on it, for close() to interrupt.
    AppDatabase *_open = nullptr;
    std::jthread _thread;
};
