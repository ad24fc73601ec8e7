// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/ui_host.h"

#include "core/errors.h"
#include "i18n.h"

void UiHost::showError(const std::exception &error)
{
    showInfo(::tr(errorKey(error)));
}

void UiHost::showError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        showError(e);
    } catch (...) {
        showInfo(::tr(QStringLiteral("error_generic")));
    }
}
