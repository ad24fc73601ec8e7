// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/files/temporary_folders.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/worker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Writes bytes or a picture into a fresh folder on a worker and later removes that folder. The
// public coroutines hand their arguments to worker::run; the blocking work sits in the plain
// functions, and a picture, once encoded, goes the same way as bytes. No record of the folders is
// kept: removal recognises one by its name and its parent. A new prefix used with the writers
// therefore has to join this list, or removeFolder leaves its folders alone.
const QStringList knownPrefixes = {QStringLiteral("vr_pick_"), QStringLiteral("vr_paste"),
                                   QStringLiteral("vr_insert")};

QString writeIntoNewFolder(const QString &prefix, const QString &name, const QByteArray &bytes)
{
    const QString folder = paths::makePrivateTempDir(prefix);
    if (folder.isEmpty())
        throw FileError(QStringLiteral("Cannot create a temporary folder"));
    const QString path = QDir(folder).filePath(paths::sanitizeFileName(name));
    QFile file(path);
    // write() may only fill QFile's buffer, so without the flush a full disk could go unnoticed
    // here. A short write counts as a failure too.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    if (!written) {
        // The reason is taken before close(), which resets the error string.
        const QString reason = file.errorString();
        file.close();
        QDir(folder).removeRecursively();
        throw FileError(QStringLiteral("Cannot write file: ") + reason);
    }
    return path;
}

QString encodeIntoNewFolder(const QString &prefix, const QString &name, const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        throw FileError(QStringLiteral("Cannot encode the picture"));
    return writeIntoNewFolder(prefix, name, png);
}

void removeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const bool ours = std::any_of(knownPrefixes.begin(), knownPrefixes.end(),
                                  [&](const QString &prefix) { return info.fileName().startsWith(prefix); });
    // Canonical paths are compared so that a temporary folder reached through a symbolic link
    // still matches. With /tmp as that folder, /tmp/vr_pick_1 passes and /tmp/x/vr_pick_1 does
    // not.
    if (!ours || QDir(info.absolutePath()).canonicalPath() != QDir(QDir::tempPath()).canonicalPath())
        return;
    QDir(folder).removeRecursively();
}

} // namespace

QCoro::Task<QString> writeTemporaryFile(QString prefix, QString name, QByteArray bytes)
{
    co_return co_await worker::run(&writeIntoNewFolder, std::move(prefix), std::move(name), std::move(bytes));
}

QCoro::Task<QString> writeTemporaryPng(QString prefix, QString name, QImage image)
{
    co_return co_await worker::run(&encodeIntoNewFolder, std::move(prefix), std::move(name), std::move(image));
}

QCoro::Task<void> removeTemporaryFolder(QString folder)
{
    if (folder.isEmpty())
        co_return;
    try {
        co_await worker::run(&removeFolder, std::move(folder));
    } catch (...) {
        // Leaving a folder behind in the temporary folder is the lesser harm.
    }
}

QString temporaryFolderOf(const QString &filePath)
{
    return QFileInfo(filePath).absolutePath();
}
