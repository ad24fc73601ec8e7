// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/file_picker_platform.h"

#include "core/errors.h"

#include <exception>

namespace {

// Holds the one file-picker implementation in use and carries the dialog logic that platforms
// share. The base class refuses requests until setInstance puts another in place. DialogFilePicker
// turns each request into an OpenSaveFileArgs, and _run checks it, awaits the platform's
// showDialog and maps a failure to "nothing chosen". The public methods then turn the paths into
// files or a single path.
std::unique_ptr<FilePickerPlatform> &installed()
{
    static std::unique_ptr<FilePickerPlatform> platform = std::make_unique<FilePickerPlatform>();
    return platform;
}

} // namespace

QCoro::Task<QList<PlatformFilePtr>> FilePickerPlatform::pickFiles()
{
    throw StateError(QStringLiteral("pickFiles() has not been implemented."));
    // Never reached, but a co_return makes this a coroutine, so the error is stored in the task
    // and appears when it is awaited, not at the call.
    co_return {};
}

QCoro::Task<PlatformFilePtr> FilePickerPlatform::pickFile(std::optional<QStringList>, FileType)
{
    throw StateError(QStringLiteral("pickFile() has not been implemented."));
    co_return PlatformFilePtr();
}

QCoro::Task<std::optional<QString>> FilePickerPlatform::chooseSaveLocation(std::optional<QString>, std::optional<QString>)
{
    throw StateError(QStringLiteral("saveFile() has not been implemented."));
    co_return std::nullopt;
}

FilePickerPlatform &FilePickerPlatform::instance()
{
    return *installed();
}

std::unique_ptr<FilePickerPlatform> FilePickerPlatform::setInstance(std::unique_ptr<FilePickerPlatform> platform)
{
    if (!platform)
        platform = std::make_unique<FilePickerPlatform>();
    // After the swap the local pointer owns the previous implementation and hands it to the
    // caller. References from instance() to it last just as long as the caller keeps it.
    installed().swap(platform);
    return platform;
}

QString DialogFilePicker::titleOf(const OpenSaveFileArgs &args)
{
    if (args.kind == OpenSaveFileArgs::Kind::Open)
        return QStringLiteral("Select File");
    return args.dialogTitle.value_or(QStringLiteral("Save File"));
}

// filtersFor is called for its throw alone and its rows are dropped: Custom without extensions
// fails here, outside the try, and so reaches the caller.
QCoro::Task<std::optional<QStringList>> DialogFilePicker::_run(OpenSaveFileArgs args)
{
    // Refused arguments are the caller's fault and reach it; they throw before anything shows.
    filtersFor(args.type, args.allowedExtensions.value_or(QStringList()));
    if (args.fileName)
        checkSuggestedFileName(*args.fileName);
    std::optional<QStringList> chosen;
    try {
        chosen = co_await showDialog(std::move(args));
    } catch (...) {
        // Errors from the dialog end here and look like a cancelled one.
        chosen.reset();
    }
    co_return chosen;
}

QCoro::Task<QList<PlatformFilePtr>> DialogFilePicker::pickFiles()
{
    OpenSaveFileArgs args;
    args.allowMultiple = true;
    const std::optional<QStringList> paths = co_await _run(std::move(args));
    QList<PlatformFilePtr> files;
    // A cancelled dialog has no list, and value_or makes it an empty one, so the loop is skipped.
    for (const QString &path : paths.value_or(QStringList())) {
        if (!path.isEmpty())
            files.append(WindowsPlatformFile::fromPath(path));
    }
    co_return files;
}

QCoro::Task<PlatformFilePtr> DialogFilePicker::pickFile(std::optional<QStringList> allowedExtensions, FileType type)
{
    OpenSaveFileArgs args;
    args.type = type;
    args.allowedExtensions = std::move(allowedExtensions);
    const std::optional<QStringList> paths = co_await _run(std::move(args));
    // Cancelled, an empty list and an empty path all count as no choice; first() must not run on
    // an empty list.
    if (!paths || paths->isEmpty() || paths->first().isEmpty())
        co_return PlatformFilePtr();
    co_return WindowsPlatformFile::fromPath(paths->first());
}

QCoro::Task<std::optional<QString>> DialogFilePicker::chooseSaveLocation(std::optional<QString> dialogTitle,
                                                                           std::optional<QString> fileName)
{
    OpenSaveFileArgs args;
    args.kind = OpenSaveFileArgs::Kind::Save;
    args.fileName = std::move(fileName);
    args.dialogTitle = std::move(dialogTitle);
    // The dialog has to ask about an existing file, because FilePicker::saveFile replaces it
    // without a further question.
    args.confirmOverwrite = true;
    const std::optional<QStringList> paths = co_await _run(std::move(args));
    if (!paths || paths->isEmpty() || paths->first().isEmpty())
        co_return std::nullopt;
    co_return paths->first();
}
