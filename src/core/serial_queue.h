// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Runs asynchronous jobs one after the other, in the order they were queued.
//
// A job is given as a factory, because a QCoro task starts running the moment it is created:
// the queue calls the factory only when every earlier job has finished. It keeps the factory
// alive until the job's task ends, so a capturing lambda coroutine is safe as a factory here.
// Name a capturing factory before awaiting: GCC 12 destroys the captures of a lambda written
// inside a co_await expression twice (`auto job = [id] {...}; co_await queue.run(job);`).
// Every job, the first one too, starts on a later turn of the event loop, never inside the
// frame of the code that queued it. The result or exception of a job goes to the caller of
// run() only; the queue itself never fails and goes on with the next job.
//
// A job must not queue work on its own queue and wait for it: it would wait for itself. When a
// job calls run() on its own queue while it is starting (before its first suspension), run()
// fails with StateError("own_queue") instead of hanging; a call made after a suspension cannot
// be told from one made by an independent caller and is not caught.
//
// After close() the queue refuses new work with StateError("closed") and still finishes what
// it accepted; drained() completes when nothing is queued or running. Destroying the queue
// refuses new work as well and fails the jobs that have not started (their callers get
// StateError("closed") on a later turn); a running job runs to its end.
class SerialQueue
{
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    template<typename Factory>
    auto run(Factory factory) -> std::invoke_result_t<Factory &>;

    void close();
    bool isClosed() const;
    // True when no job is queued or running.
    bool isIdle() const;
    QCoro::Task<void> drained();

private:
    struct Job
    {
        virtual ~Job() = default;
        // Calls the factory: the job's synchronous part runs here.
        virtual void begin() = 0;
        // Awaits the job's task and settles its caller's outcome; never throws.
        virtual QCoro::Task<void> finish() = 0;
        virtual void refuse(std::exception_ptr error) = 0;
    };

    template<typename T>
    class TypedJob;

    struct State;

    void enqueue(std::unique_ptr<Job> job);
    // The one runner of a queue. It shares the state, so a queue destroyed while a job is in
    // flight leaves nothing dangling.
    static QCoro::Task<void> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> _state;
};

template<typename T>
class SerialQueue::TypedJob final : public Job
{
public:
    TypedJob(std::function<QCoro::Task<T>()> factory, std::shared_ptr<Completion<T>> done)
        : _factory(std::move(factory)), _done(std::move(done))
    {
    }

    void begin() override
    {
        try {
            _task.emplace(_factory());
        } catch (...) {
            _failure = std::current_exception();
        }
    }

    QCoro::Task<void> finish() override
    {
        if (!_task) {
            _done->setException(_failure);
            return settled();
        }
        return settleWith(_done, std::move(*_task));
    }

    void refuse(std::exception_ptr error) override { _done->setException(std::move(error)); }

private:
    static QCoro::Task<void> settled() { co_return; }

    std::function<QCoro::Task<T>()> _factory;
    std::shared_ptr<Completion<T>> _done;
    std::optional<QCoro::Task<T>> _task;
    std::exception_ptr _failure;
};

template<typename Factory>
auto SerialQueue::run(Factory factory) -> std::invoke_result_t<Factory &>
{
    using TaskType = std::invoke_result_t<Factory &>;
    using T = typename TaskType::value_type;
    auto done = std::make_shared<Completion<T>>();
    try {
        enqueue(std::make_unique<TypedJob<T>>(std::function<TaskType()>(std::move(factory)), done));
    } catch (...) {
        done->setException(std::current_exception());
    }
    return takeWhenSettled(std::move(done));
}
