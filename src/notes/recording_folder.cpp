// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/recording_folder.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace notes {

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions othersAny = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

bool ownPlainFolder(const QFileInfo &info)
{
    // The home folder stands for "us": it gives the same owner id on every platform.
    return info.isDir() && !info.isSymLink() && info.ownerId() == QFileInfo(QDir::homePath()).ownerId();
}

bool makePrivate(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    const QFileInfo info(path);
    if (!ownPlainFolder(info))
        return false;
    if ((QFile::permissions(path) & othersAny) == 0)
        return true;
    return QFile::setPermissions(path, ownerOnly) && (QFile::permissions(path) & othersAny) == 0;
}

// Moves what stands at path out of the way (a link is removed, never followed).
bool clearAway(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    return QDir().rename(path, path + QStringLiteral(".stale-") + QUuid::createUuid().toString(QUuid::Id128));
}

} // namespace

QString privateRecordingFolder(const QString &name)
{
    const QString path = QDir(QDir::tempPath()).filePath(name);
    const QFileInfo existing(path);
    const bool present = existing.exists() || existing.isSymLink();
    if (present && !ownPlainFolder(existing) && !clearAway(path))
        return paths::makePrivateTempDir(name + u'_');
    if (makePrivate(path))
        return path;
    return paths::makePrivateTempDir(name + u'_');
}

} // namespace notes
