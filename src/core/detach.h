// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>

#include <utility>

// Lets a started task run on without anyone waiting for it. Whatever it throws is dropped here:
// a failure of background work must never end the program, and such work reports through its
// own channel (an event, a status) or not at all.
void detach(QCoro::Task<void> task);

namespace detail {
template<typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task)
{
    co_await task;
}
} // namespace detail

template<typename T>
void detach(QCoro::Task<T> task)
{
    detach(detail::discardResult(std::move(task)));
}
