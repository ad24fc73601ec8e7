// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/settings_picks.h"

#include "ui/files/file_picker.h"
#include "ui/files/local_copy.h"

namespace {

// Opens the single-file dialog and gives a settings page either a local path or the bytes. The two
// path pickers differ only in the filter they hand to pickPath, which gives nothing on a cancel
// and otherwise waits for localCopyOf. pickFileBytes does without that step and reads the content
// from the chosen file itself.
QCoro::Task<std::optional<QString>> pickPath(std::optional<QStringList> allowedExtensions, FileType type)
{
    const PlatformFilePtr file = co_await FilePicker::pickFile(std::move(allowedExtensions), type);
    if (!file)
        co_return std::nullopt;
    const LocalCopy local = co_await localCopyOf(file);
    // local.temporary is dropped here, so the caller cannot tell a copy from the user's own file
    // and must not delete the path.
    co_return local.path;
}

} // namespace

QCoro::Task<std::optional<QString>> pickImagePath()
{
    co_return co_await pickPath(std::nullopt, FileType::Image);
}

QCoro::Task<std::optional<QString>> pickVideoOrGifPath()
{
    const QStringList extensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                    QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("gif")};
    co_return co_await pickPath(extensions, FileType::Custom);
}

QCoro::Task<std::optional<QByteArray>> pickFileBytes()
{
    const PlatformFilePtr file = co_await FilePicker::pickFile();
    if (!file)
        co_return std::nullopt;
    co_return co_await file->readAsBytes();
}
