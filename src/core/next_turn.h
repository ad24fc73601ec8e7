// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// <coroutine> through QCoro: moc, which parses the files of our QObject classes, cannot read
// <concepts>, and QCoro includes it behind a guard that moc does not pass.
#include <QCoro/QCoroTask>

#include <functional>

// Runs a function on a later turn of the UI thread's event loop, behind every event already
// posted there (queued signal deliveries included), so the order of posting is kept.
void postToEventLoop(std::function<void()> function);

// `co_await nextTurn();` resumes the coroutine on a later turn of the event loop, outside the
// frame of whoever is running it now.
class NextTurn
{
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const;
    void await_resume() const noexcept { }
};

inline NextTurn nextTurn()
{
    return {};
}
