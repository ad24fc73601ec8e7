// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/platform_file.h"

#include "core/errors.h"
#include "core/worker.h"

#include <QFile>
#include <QFileInfo>

// Implements the file handle a dialog gives out, here one backed by a local path. The constructor
// derives the name and the file URI from the path once, and path() in the base class turns the URI
// back into a path. length() and readAsBytes() go to the disk at each call, so they see the file
// as it is then, not as it was when picked.
std::optional<QString> PlatformFile::path() const
{
    const QUrl location = uri();
    if (!location.isLocalFile())
        return std::nullopt;
    return location.toLocalFile();
}

WindowsPlatformFile::WindowsPlatformFile(const QString &path)
    : _path(path), _name(QFileInfo(path).fileName()), _uri(QUrl::fromLocalFile(path))
{
}

std::shared_ptr<WindowsPlatformFile> WindowsPlatformFile::fromPath(const QString &path)
{
    if (path.isEmpty())
        throw ArgumentError(QStringLiteral("path cannot be empty when creating WindowsPlatformFile"));
    // The constructor is private and std::make_shared could not reach it, hence the plain new.
    return std::shared_ptr<WindowsPlatformFile>(new WindowsPlatformFile(path));
}

QCoro::Task<std::optional<int64_t>> WindowsPlatformFile::length() const
{
    // The size from the file system: a large file is never read to learn it.
    const QFileInfo info(_path);
    // A missing file or a folder gives nothing, which stays distinct from the 0 of an empty file.
    if (!info.isFile())
        co_return std::nullopt;
    co_return int64_t(info.size());
}

QCoro::Task<QByteArray> WindowsPlatformFile::readAsBytes() const
{
    co_return co_await worker::run(&readWholeFile, _path);
}

QString WindowsPlatformFile::text() const
{
    return QStringLiteral("WindowsPlatformFile(name: ") + _name + QStringLiteral(", uri: ") + _uri.toString(QUrl::FullyEncoded) + u')';
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file: ") + file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() has no way to report a failure in its result, so error() is what tells a broken
    // read from a whole file.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file: ") + file.errorString());
    return bytes;
}
