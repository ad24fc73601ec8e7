// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// <coroutine> through QCoro: moc, which parses the files of our QObject classes, cannot read
// <concepts>, and QCoro includes it behind a guard that moc does not pass.
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The outcome of one operation, settled once with a value or an exception, that any number of
// coroutines can wait for. `co_await ready()` resumes when it is settled (at once if it already
// is); `copy()` then gives a copy of the value or rethrows, `take()` moves the value out for a
// single waiter. Waiters resume inside settle, in the order they started waiting, the way a
// finished QCoro task resumes its awaiter. Hold it in a shared_ptr on both sides: a resumed
// waiter may drop the last other reference.
template<typename T>
class Completion
{
    struct Void { };
    using Value = std::conditional_t<std::is_void_v<T>, Void, T>;

public:
    Completion() = default;
    Completion(const Completion &) = delete;
    Completion &operator=(const Completion &) = delete;

    bool isSettled() const { return !std::holds_alternative<std::monostate>(_outcome); }

    template<typename... Args>
    void setValue(Args &&...args)
    {
        if (isSettled())
            return;
        _outcome.template emplace<Value>(std::forward<Args>(args)...);
        resumeWaiters();
    }

    void setException(std::exception_ptr error)
    {
        if (isSettled())
            return;
        _outcome.template emplace<std::exception_ptr>(std::move(error));
        resumeWaiters();
    }

    class Ready
    {
    public:
        explicit Ready(Completion &completion) : _completion(completion) { }
        bool await_ready() const noexcept { return _completion.isSettled(); }
        void await_suspend(std::coroutine_handle<> waiting) { _completion._waiters.push_back(waiting); }
        void await_resume() const noexcept { }

    private:
        Completion &_completion;
    };

    // Never throws; the outcome is read with copy() or take() afterwards.
    Ready ready() { return Ready(*this); }

    T copy() const
    {
        rethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
            return std::get<Value>(_outcome);
    }

    T take()
    {
        rethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
            return std::move(std::get<Value>(_outcome));
    }

private:
    void rethrowIfFailed() const
    {
        if (const auto *error = std::get_if<std::exception_ptr>(&_outcome))
            std::rethrow_exception(*error);
    }

    void resumeWaiters()
    {
        // A resumed waiter may release this object: touch no member after the swap.
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(_waiters);
        for (auto waiting : waiters)
            waiting.resume();
    }

    std::variant<std::monostate, Value, std::exception_ptr> _outcome;
    std::vector<std::coroutine_handle<>> _waiters;
};

// Awaits the task and settles the completion with how it ended. Never throws.
template<typename T>
QCoro::Task<void> settleWith(std::shared_ptr<Completion<T>> completion, QCoro::Task<T> task)
{
    // Settled outside the try: what a resumed waiter does is not the task's outcome.
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            completion->setException(failure);
        else
            completion->setValue();
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            completion->setException(failure);
        else
            completion->setValue(std::move(*value));
    }
}

// For the one waiter of a completion: its value moved out, or its exception.
template<typename T>
QCoro::Task<T> takeWhenSettled(std::shared_ptr<Completion<T>> completion)
{
    co_await completion->ready();
    co_return completion->take();
}

// For one of many waiters: a copy of the value, or the same exception.
template<typename T>
QCoro::Task<T> copyWhenSettled(std::shared_ptr<Completion<T>> completion)
{
    co_await completion->ready();
    co_return completion->copy();
}
