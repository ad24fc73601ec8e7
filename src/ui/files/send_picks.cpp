// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/send_picks.h"

#include "core/errors.h"
#include "data/models.h"
#include "ui/files/file_picker.h"
#include "ui/files/local_copy.h"
#include "ui/files/temporary_folders.h"

#include <QFileInfo>

#include <exception>

namespace {

QCoro::Task<PickForSending> pickForSending(PlatformFilePtr file)
{
    const LocalCopy local = co_await localCopyOf(file);
    // The dialog's length first: the file system is asked only when the dialog cannot tell.
    std::optional<int64_t> size = co_await file->length();
    if (!size) {
        const QFileInfo info(local.path);
        if (!info.isFile())
            throw FileError(QStringLiteral("Cannot retrieve length of file"));
        size = info.size();
    }
    const QString name = QFileInfo(local.path).fileName();
    co_return PickForSending{PickedFile{local.path, name, *size, guessMime(name)}, local.temporary};
}

} // namespace

QCoro::Task<QList<PickForSending>> pickFilesForSending()
{
    const QList<PlatformFilePtr> chosen = co_await FilePicker::pickFiles();
    QList<PickForSending> picks;
    std::exception_ptr failure;
    for (const PlatformFilePtr &file : chosen) {
        try {
            picks.append(co_await pickForSending(file));
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    if (failure) {
        // The caller gets no list to clean up after: the copies made so far go here.
        co_await deleteTemporaryPicks(std::move(picks));
        std::rethrow_exception(failure);
    }
    co_return picks;
}

QCoro::Task<void> deleteTemporaryPicks(QList<PickForSending> picks)
{
    for (const PickForSending &pick : picks) {
        if (pick.temporary)
            co_await removeTemporaryFolder(temporaryFolderOf(pick.file.path));
    }
}
