// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kinds of files an open dialog offers, in this order.
enum class FileType { Any, Media, Image, Video, Audio, Custom };

// "FileType.any", "FileType.media" …
QString fileTypeText(FileType type);

// One row of a dialog's file-type list: what the user reads, and the patterns joined by ";".
struct FileFilter
{
    QString name;
    QString pattern;
    bool operator==(const FileFilter &) const = default;
};

// The rows for a type, in dialog order. Custom needs at least one extension (without its dot);
// without one it throws ArgumentError.
QList<FileFilter> filtersFor(FileType type, const QStringList &allowedExtensions = {});

// The save dialog's default extension: the first allowed extension, else that of the suggested
// name (at least one character after its last dot), else none. "report.pdf" gives "pdf".
std::optional<QString> resolveDefaultExtension(const QStringList &allowedExtensions,
                                               const std::optional<QString> &fileName);

// Throws ArgumentError when a suggested save name holds a character Windows refuses in names.
void checkSuggestedFileName(const QString &fileName);
