// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/ui_host.h"

#include "core/errors.h"
#include "i18n.h"

// Turns failures into translated snack bars and supplies the answers of hosts that lack an
// optional dialog: the marked choice falls back to choose(), the others answer nothing, just as a
// dismissal would.
void UiHost::showError(const std::exception &error)
{
    showInfo(::tr(errorKey(error)));
}

void UiHost::showError(std::exception_ptr error)
{
    // Rethrowing is the way to reach the exception's type; the pointer must hold one, as
    // rethrowing null is undefined.
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        showError(e);
    } catch (...) {
        showInfo(::tr(QStringLiteral("error_generic")));
    }
}

QCoro::Task<std::optional<int>> UiHost::chooseMarked(QString title, QStringList options, int current)
{
    Q_UNUSED(current);
    co_return co_await choose(std::move(title), std::move(options));
}

QCoro::Task<std::optional<QString>> UiHost::pickEmojiStatus(bool hasStatus)
{
    Q_UNUSED(hasStatus);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UiHost::sheet(QList<SheetItem> items)
{
    Q_UNUSED(items);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> UiHost::editAvatar(QString)
{
    co_return std::nullopt;
}
