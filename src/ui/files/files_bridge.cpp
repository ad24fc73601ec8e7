// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/files_bridge.h"

#include "i18n.h"
#include "ui/bridge/ui_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/files/picked_from_paths.h"
#include "ui/files/save_as.h"

#include <QPointer>

namespace {

// Carries a save request from QML through the dialog and the copy to a message and a signal. The
// bridge may be destroyed during the wait, so it is held by QPointer and checked afterwards. A
// cancelled dialog ends the task silently; a missing host skips only the message, not the signal.
QCoro::Task<void> saveCopy(QPointer<FilesBridge> bridge, QString sourcePath, QString suggestedName)
{
    const std::optional<QString> path =
        co_await saveFileAs(std::move(sourcePath), std::move(suggestedName), ::tr(QStringLiteral("save_as")));
    if (!path || !bridge)
        co_return;
    if (UiHost *host = ui_services::host())
        host->showInfo(::tr(QStringLiteral("saved_to"), {{QStringLiteral("path"), *path}}));
    Q_EMIT bridge->saved(*path);
}

} // namespace

FilesBridge::FilesBridge(QObject *parent) : QObject(parent) { }

QStringList FilesBridge::localPaths(const QList<QUrl> &urls) const
{
    return localPathsOf(urls);
}

void FilesBridge::saveFileAs(const QString &sourcePath, const QString &suggestedName)
{
    // The task takes its own copies of both strings, because the caller's references may end
    // before the dialog does.
    runUiTask(saveCopy(QPointer<FilesBridge>(this), sourcePath, suggestedName), this);
}
