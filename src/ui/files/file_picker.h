// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/files/file_picker_platform.h"

#include <QByteArray>
#include <QUrl>

// The system's file dialogs, through whatever FilePickerPlatform is installed. Each call shows
// its own dialog without an owner window; the UI thread keeps drawing while it is open.
class FilePicker
{
public:
    FilePicker() = delete;

    static QCoro::Task<QList<PlatformFilePtr>> pickFiles();
    static QCoro::Task<PlatformFilePtr> pickFile(std::optional<QStringList> allowedExtensions = std::nullopt,
                                                 FileType type = FileType::Any);
    // Asks for a place and writes the bytes there, replacing the file whole (through a temporary
    // beside it). The chosen file's URI, or nothing when cancelled; a failed write throws FileError.
    static QCoro::Task<std::optional<QUrl>> saveFile(QByteArray bytes, std::optional<QString> dialogTitle,
                                                     std::optional<QString> fileName);
    // Asks for a place only; nothing is written.
    static QCoro::Task<std::optional<QString>> chooseSaveLocation(std::optional<QString> dialogTitle,
                                                                    std::optional<QString> fileName);
};
