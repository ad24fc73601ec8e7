// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// What every harness shares: the application object that coroutines and workers need, a scratch
// folder, a way to run a task to its end, and a reader that cuts one input into several fields.
namespace fuzz {

// Creates the one QCoreApplication on first use.
void ensureApplication();
// A private folder for this process, removed at exit.
const QString &scratchDir();
// The property a harness checks was broken: says which, then aborts so the input is kept.
[[noreturn]] void fail(const char *what);
inline void check(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

namespace detail {

template<typename T>
struct Outcome
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome.value.emplace(co_await task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace detail

// Runs the task's event loop until it ends; its exception comes back out as thrown.
template<typename T>
T finish(QCoro::Task<T> task)
{
    ensureApplication();
    detail::Outcome<T> outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Cuts the input into fields: lines first, the rest as it stands.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : _bytes(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))) { }

    // Up to the next "\n" (dropped), or everything left.
    QByteArray line();
    // One byte, 0 when nothing is left.
    uint8_t byte();
    QByteArray rest() const { return _bytes.mid(_at); }

private:
    QByteArray _bytes;
    qsizetype _at = 0;
};

// The bytes as one QByteArray that owns them (the fuzzer's buffer is not ours to keep).
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace fuzz

// The entry point every harness defines; libFuzzer calls it, and so does the replay tool.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
