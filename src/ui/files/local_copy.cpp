// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/local_copy.h"

#include "ui/files/temporary_folders.h"

// Gives a picked file a local path: an existing one is returned without reading the file,
// otherwise the whole content passes through memory into a temporary file.
QCoro::Task<LocalCopy> localCopyOf(PlatformFilePtr file)
{
    if (const std::optional<QString> path = file->path())
        co_return LocalCopy{*path, false};
    QByteArray bytes = co_await file->readAsBytes();
    const QString copy = co_await writeTemporaryFile(QStringLiteral("vr_pick_"), file->name(), std::move(bytes));
    co_return LocalCopy{copy, true};
}
