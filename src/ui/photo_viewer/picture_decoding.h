// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/photo_viewer/picture_tiles.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// A picture file decoded for the viewer, already cut into tiles.
struct DecodedPicture
{
    // The picture's own size, upright.
    QSize natural;
    // The size it was decoded at, upright; empty when the file is no readable picture.
    QSize size;
    QList<PictureTile> tiles;
};

// The largest size of natural's proportions that fits into bound, never larger than natural
// itself; sides at least 1.
QSize fittedSize(QSize natural, QSize bound);

// The file's picture turned upright as its EXIF orientation says, decoded no larger than fits into
// bound (the reader scales as it decodes); its own size upright in natural, left empty when the
// reader cannot tell it before decoding (the picture then comes whole). Null when the file is no
// readable picture. Slow for large photos: run it on a worker (safe on any thread).
QImage readUpright(const QString &path, QSize bound, QSize *natural = nullptr);

// The file's picture turned upright as its EXIF orientation says, decoded no larger than fits into
// bound, in tiles of tileSide pixels. Slow for large photos: run it on a worker (safe on any thread).
DecodedPicture decodePicture(const QString &path, QSize bound, int tileSide);
