// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

// A failed server call as the screens see it: transport failures and error answers become
// RepositoryException codes ("error_offline", "error_forbidden", ...); every other error,
// a RepositoryException too, comes back unchanged.
std::exception_ptr mapNetFailure(std::exception_ptr error);

// Awaits a server call and maps its failure with mapNetFailure.
template<typename T>
QCoro::Task<T> viaNet(QCoro::Task<T> call)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return;
        } else {
            co_return co_await std::move(call);
        }
    } catch (...) {
        failure = mapNetFailure(std::current_exception());
    }
    std::rethrow_exception(failure);
}
