// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace worker {

// Runs fn(args...) on a pool thread and awaits it. The arguments are moved to the worker, so
// it shares nothing with the caller; its result, or its exception with the type intact (plain
// QtConcurrent would wrap it in QUnhandledException), comes back to the awaiting coroutine.
template<typename F, typename... Args>
QCoro::Task<std::invoke_result_t<F, Args...>> run(F fn, Args... args)
{
    using Result = std::invoke_result_t<F, Args...>;
    struct Outcome
    {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value {};
        std::exception_ptr error;
    };
    // A shared pointer crosses back so that a large result is moved, never copied.
    const auto body = [](F f, Args... a) {
        auto out = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<Result>)
                f(std::move(a)...);
            else
                out->value.emplace(f(std::move(a)...));
        } catch (...) {
            out->error = std::current_exception();
        }
        return out;
    };
    const std::shared_ptr<Outcome> outcome = co_await QtConcurrent::run(body, std::move(fn), std::move(args)...);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*outcome->value);
}

} // namespace worker
