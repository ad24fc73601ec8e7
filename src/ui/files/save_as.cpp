// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/save_as.h"

#include "core/paths.h"
#include "core/worker.h"
#include "ui/files/file_picker.h"
#include "ui/files/file_replacing.h"

#include <QUrl>

// Asks for a target in the save dialog and has the content written there. A file on disk is copied
// on a worker once the dialog has answered, while bytes go to the picker in one call that gives
// back the URL of the result.
QCoro::Task<std::optional<QString>> saveFileAs(QString sourcePath, QString suggestedName, QString dialogTitle)
{
    const std::optional<QString> target =
        co_await FilePicker::chooseSaveLocation(std::move(dialogTitle), paths::sanitizeFileName(suggestedName));
    if (!target)
        co_return std::nullopt;
    co_await worker::run(&copyFileReplacing, std::move(sourcePath), *target);
    co_return target;
}

QCoro::Task<std::optional<QString>> saveBytesAs(QString suggestedName, QByteArray bytes, QString dialogTitle)
{
    const std::optional<QUrl> saved =
        co_await FilePicker::saveFile(std::move(bytes), std::move(dialogTitle), paths::sanitizeFileName(suggestedName));
    if (!saved)
        co_return std::nullopt;
    if (saved->isLocalFile())
        co_return saved->toLocalFile();
    // Without a local path the decoded last segment stands in, so "a%20b.txt" comes back as "a
    // b.txt"; if that is empty, the whole URL does. Such a result is no path to open.
    const QString lastSegment = saved->fileName(QUrl::FullyDecoded);
    co_return lastSegment.isEmpty() ? saved->toString() : lastSegment;
}
