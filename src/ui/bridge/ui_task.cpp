// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/ui_task.h"

#include "core/detach.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

namespace {

QCoro::Task<void> reported(QCoro::Task<void> task, QPointer<QObject> owner, bool owned,
                           std::function<void()> finished)
{
    // The failure is stored rather than shown in the handler, so that the owner check below comes
    // first.
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // A QPointer is null both for an owner that died and for none given; `owned` tells them apart.
    // A dead owner ends the task without message or callback.
    if (owned && !owner)
        co_return;
    if (failure) {
        if (UiHost *host = ui_services::host())
            host->showError(failure);
    }
    if (finished)
        finished();
}

} // namespace

void runUiTask(QCoro::Task<void> task, QObject *owner, std::function<void()> finished)
{
    detach(reported(std::move(task), QPointer<QObject>(owner), owner != nullptr, std::move(finished)));
}
