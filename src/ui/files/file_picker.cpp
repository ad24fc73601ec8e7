// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/file_picker.h"

#include "core/worker.h"
#include "ui/files/file_replacing.h"

// Forwards each request to the FilePickerPlatform installed at that moment and adds the writing
// step for saves. Picks come back as the platform answers them, and saveFile chains the dialog,
// the write and the URL.
QCoro::Task<QList<PlatformFilePtr>> FilePicker::pickFiles()
{
    co_return co_await FilePickerPlatform::instance().pickFiles();
}

QCoro::Task<PlatformFilePtr> FilePicker::pickFile(std::optional<QStringList> allowedExtensions, FileType type)
{
    co_return co_await FilePickerPlatform::instance().pickFile(std::move(allowedExtensions), type);
}

QCoro::Task<std::optional<QUrl>> FilePicker::saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                      std::optional<QString> fileName)
{
    const std::optional<QString> path = co_await chooseSaveLocation(std::move(dialogTitle), std::move(fileName));
    if (!path)
        co_return std::nullopt;
    // The write goes through the worker and is awaited, so the URL is returned after it has
    // finished and a failure reaches the caller instead.
    co_await worker::run(&writeFileReplacing, *path, std::move(bytes));
    co_return QUrl::fromLocalFile(*path);
}

QCoro::Task<std::optional<QString>> FilePicker::chooseSaveLocation(std::optional<QString> dialogTitle,
                                                                   std::optional<QString> fileName)
{
    co_return co_await FilePickerPlatform::instance().chooseSaveLocation(std::move(dialogTitle), std::move(fileName));
}
