// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/detach.h"

namespace {

QCoro::Task<void> swallow(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

void detach(QCoro::Task<void> task)
{
    // The returned task is dropped at once; its frame frees itself when the work ends.
    swallow(std::move(task));
}
