// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/update_folder.h"

#include "core/errors.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace update_folder {

QString path(const QString &temporaryFolder)
{
    return QDir(temporaryFolder).filePath(QStringLiteral("vr_update"));
}

bool remove(const QString &folder)
{
    const QFileInfo info(folder);
    // removeRecursively on a link would empty the folder it points to.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return QFile::remove(folder);
    if (!info.exists())
        return true;
    return QDir(folder).removeRecursively();
}

void recreate(const QString &folder)
{
    if (!remove(folder))
        throw FileError(QStringLiteral("cannot clear the update folder"));
    const QFileInfo info(folder);
    if (!QDir().mkpath(info.absolutePath()))
        throw FileError(QStringLiteral("cannot create the temporary folder"));
    // Created in one step with its final permissions: nobody else gets a moment to look in.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!QDir().mkdir(folder, ownerOnly))
        throw FileError(QStringLiteral("cannot create the update folder"));
}

QString target(const QString &folder, const QString &fileName)
{
    // The last component only, reserved characters (":" of drives and streams) replaced.
    const QString name = paths::sanitizeFileName(fileName);
    const QString result = QDir(folder).filePath(name);
    if (QFileInfo(result).absolutePath() != QFileInfo(folder).absoluteFilePath())
        throw FileError(QStringLiteral("update file name leaves its folder"));
    return result;
}

} // namespace update_folder
