// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/serial_queue.h"

#include "core/errors.h"
#include "core/next_turn.h"

#include <deque>
#include <vector>

struct SerialQueue::State
{
    std::deque<std::unique_ptr<Job>> jobs;
    std::vector<std::shared_ptr<Completion<void>>> drainWaiters;
    bool closed = false;
    // The runner is scheduled or has a job in flight.
    bool running = false;
    // A job's factory is on the call stack right now.
    bool starting = false;
};

SerialQueue::SerialQueue() : _state(std::make_shared<State>()) { }

SerialQueue::~SerialQueue()
{
    _state->closed = true;
    if (_state->jobs.empty())
        return;
    // Refused on a later turn: the callers must not run inside their owner's destructor.
    auto refused = std::make_shared<std::deque<std::unique_ptr<Job>>>(std::move(_state->jobs));
    _state->jobs.clear();
    postToEventLoop([refused] {
        const auto error = std::make_exception_ptr(StateError(QStringLiteral("closed")));
        for (auto &job : *refused)
            job->refuse(error);
    });
}

void SerialQueue::close()
{
    _state->closed = true;
}

bool SerialQueue::isClosed() const
{
    return _state->closed;
}

bool SerialQueue::isIdle() const
{
    return !_state->running && _state->jobs.empty();
}

QCoro::Task<void> SerialQueue::drained()
{
    auto done = std::make_shared<Completion<void>>();
    if (isIdle())
        done->setValue();
    else
        _state->drainWaiters.push_back(done);
    return takeWhenSettled(std::move(done));
}

void SerialQueue::enqueue(std::unique_ptr<Job> job)
{
    if (_state->closed)
        throw StateError(QStringLiteral("closed"));
    if (_state->starting)
        throw StateError(QStringLiteral("own_queue"));
    _state->jobs.push_back(std::move(job));
    if (!_state->running) {
        _state->running = true;
        drain(_state);
    }
}

QCoro::Task<void> SerialQueue::drain(std::shared_ptr<State> state)
{
    for (;;) {
        co_await nextTurn();
        if (state->jobs.empty())
            break;
        std::unique_ptr<Job> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        // Only the factory call counts as the job starting: its caller may be woken as soon
        // as finish() begins, and may queue again from there.
        state->starting = true;
        job->begin();
        state->starting = false;
        co_await job->finish();
        if (state->jobs.empty())
            break;
    }
    state->running = false;
    std::vector<std::shared_ptr<Completion<void>>> waiters;
    waiters.swap(state->drainWaiters);
    for (auto &waiter : waiters)
        waiter->setValue();
}
