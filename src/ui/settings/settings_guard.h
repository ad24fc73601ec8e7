// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace settings_kit {

// Awaits a settings action and turns its failure into a notice on the host: a BackupException
// as information, anything else as an error (a RepositoryException by its code, the rest as
// "error_generic"). Once the owner (the page's state) is gone nothing is shown. Never throws.
QCoro::Task<void> guard(QPointer<QObject> owner, QCoro::Task<void> action);

// The same, started from a view's entry point without waiting.
void runGuarded(QObject *owner, QCoro::Task<void> action);

} // namespace settings_kit
