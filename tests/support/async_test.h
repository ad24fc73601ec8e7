// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/completion.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>
#include <memory>
#include <type_traits>

// How a task ended, as text: its value ("done" for a task without one), or the text form of
// its error. QCoro::waitFor never returns when the awaited task throws, so tests wait for
// this instead.
template<typename T>
QCoro::Task<QString> describeOutcome(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return QStringLiteral("done");
        } else {
            co_return QVariant::fromValue(co_await task).toString();
        }
    } catch (const std::exception &e) {
        co_return errorText(e);
    } catch (...) {
        co_return QStringLiteral("unknown error");
    }
}

template<typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(describeOutcome(std::move(task)));
}

// A manual switch for a test coroutine to wait on: `co_await gate->ready()`, opened with
// `gate->setValue()`.
using Gate = std::shared_ptr<Completion<void>>;

inline Gate makeGate()
{
    return std::make_shared<Completion<void>>();
}

// A few turns of the event loop, to show that something has not happened.
inline void spinEventLoop()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
