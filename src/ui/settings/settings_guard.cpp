// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_guard.h"

#include "core/detach.h"
#include "core/errors.h"
#include "i18n.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"

namespace settings_kit {

QCoro::Task<void> guard(QPointer<QObject> owner, QCoro::Task<void> action)
{
    std::exception_ptr failure;
    try {
        co_await action;
    } catch (...) {
        // Kept until after the handler, so the owner is tested only once the action has ended.
        failure = std::current_exception();
    }
    if (!failure || !owner)
        co_return;
    UiHost *host = ui_services::host();
    if (!host)
        co_return;
    try {
        // Rethrown to choose the notice by exception type; the code of a BackupException is itself
        // the translation key.
        std::rethrow_exception(failure);
    } catch (const BackupException &e) {
        host->showInfo(::tr(e.code()));
    } catch (...) {
        host->showError(std::current_exception());
    }
}

void runGuarded(QObject *owner, QCoro::Task<void> action)
{
    // The task is moved into guard's coroutine frame, which owns it until it ends.
    detach(guard(QPointer<QObject>(owner), std::move(action)));
}

} // namespace settings_kit
