// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/errors.h"
#include "repo/local_repository.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStringList>

// A local profile's repository whose users have as many profile photos as a test lists (the
// local one keeps only the current avatar). Listing or fetching can be made to fail; every
// fetch and deletion is counted; deleting can fail too.
class PhotoAlbumRepository : public LocalDemoRepository
{
public:
    using LocalDemoRepository::LocalDemoRepository;

    QList<AvatarInfo> photos;
    QHash<QString, QString> files; // avatar id to its file
    bool listFails = false;
    bool deleteFails = false;
    QStringList failingFiles;      // ids whose fetch throws
    QHash<QString, int> fetches;
    QStringList deleted;

    QCoro::Task<QList<AvatarInfo>> listAvatars(QString) override
    {
        if (listFails)
            throw RepositoryException(QStringLiteral("error_network"));
        co_return photos;
    }
    QCoro::Task<std::optional<QString>> avatarFile(QString, AvatarInfo info) override
    {
        ++fetches[info.id];
        if (failingFiles.contains(info.id))
            throw RepositoryException(QStringLiteral("error_network"));
        co_return files.contains(info.id) ? std::optional<QString>(files.value(info.id)) : std::nullopt;
    }
    QCoro::Task<void> deleteAvatar(QString avatarId) override
    {
        if (deleteFails)
            throw RepositoryException(QStringLiteral("error_network"));
        deleted << avatarId;
        photos.removeIf([&avatarId](const AvatarInfo &photo) { return photo.id == avatarId; });
        co_return;
    }

    // n photos a day apart, each a flat picture of its own colour, written into dir.
    void addPhotos(const QString &dir, int n, const QDateTime &first)
    {
        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("photo-%1").arg(i);
            QImage image(96, 96, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 90 % 360, 200, 220));
            const QString path = QDir(dir).filePath(id + QStringLiteral(".png"));
            image.save(path, "PNG");
            photos.append(AvatarInfo{.id = id, .createdAt = first.addDays(i)});
            files.insert(id, path);
        }
    }
};
