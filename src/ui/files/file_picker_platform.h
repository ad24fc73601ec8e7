// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/files/file_filters.h"
#include "ui/files/platform_file.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What one dialog is asked to show: the message to the thread or window that runs it.
struct OpenSaveFileArgs
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    // Save only: the suggested name and the title ("Save File" when none).
    std::optional<QString> fileName;
    std::optional<QString> dialogTitle;
    FileType type = FileType::Any;
    std::optional<QStringList> allowedExtensions;
    bool allowMultiple = false;
    bool confirmOverwrite = false;
};

// The exchangeable implementation behind FilePicker. The instance in place until start-up
// installs the system's one refuses every call, so a forgotten installation shows at once.
class FilePickerPlatform
{
public:
    virtual ~FilePickerPlatform() = default;

    // Several files of any type; empty when cancelled.
    virtual QCoro::Task<QList<PlatformFilePtr>> pickFiles();
    // One file; null when cancelled.
    virtual QCoro::Task<PlatformFilePtr> pickFile(std::optional<QStringList> allowedExtensions, FileType type);
    // The place the user chose to save at, nothing when cancelled. Asks only: writes nothing.
    virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(std::optional<QString> dialogTitle,
                                                                     std::optional<QString> fileName);

    static FilePickerPlatform &instance();
    // Installs an implementation (null: the refusing one) and hands back the previous one.
    static std::unique_ptr<FilePickerPlatform> setInstance(std::unique_ptr<FilePickerPlatform> platform);
};

// The implementations that show one dialog per call and answer with the chosen paths. The
// arguments are checked here, before any dialog shows; a dialog that fails answers like a
// cancelled one, so no caller waits for ever and none is left with a half-done pick.
class DialogFilePicker : public FilePickerPlatform
{
public:
    QCoro::Task<QList<PlatformFilePtr>> pickFiles() override;
    QCoro::Task<PlatformFilePtr> pickFile(std::optional<QStringList> allowedExtensions, FileType type) override;
    QCoro::Task<std::optional<QString>> chooseSaveLocation(std::optional<QString> dialogTitle,
                                                             std::optional<QString> fileName) override;

    // Open dialogs always read "Select File"; a save dialog its title, else "Save File".
    static QString titleOf(const OpenSaveFileArgs &args);

protected:
    // Shows the dialog without an owner window; the chosen paths in the dialog's order, or
    // nothing when cancelled. May throw; the caller then receives nothing.
    virtual QCoro::Task<std::optional<QStringList>> showDialog(OpenSaveFileArgs args) = 0;

private:
    QCoro::Task<std::optional<QStringList>> _run(OpenSaveFileArgs args);
};
