// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/photo_viewer/picture_decoding.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

QSize fittedSize(QSize natural, QSize bound)
{
    if (natural.isEmpty() || bound.isEmpty())
        return {};
    if (natural.width() <= bound.width() && natural.height() <= bound.height())
        return natural;
    const double k = std::min(double(bound.width()) / natural.width(), double(bound.height()) / natural.height());
    return {std::max(1, int(std::lround(natural.width() * k))), std::max(1, int(std::lround(natural.height() * k)))};
}

DecodedPicture decodePicture(const QString &path, QSize bound, int tileSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    // The reader scales before it turns, so a quarter-turned picture is scaled in its stored axes.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize natural = turned ? stored.transposed() : stored;
    const QSize target = fittedSize(natural, bound);
    if (target.isEmpty())
        return {};
    if (target != natural)
        reader.setScaledSize(turned ? target.transposed() : target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Premultiplied is what textures take without another conversion when they are made.
    if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return {natural, image.size(), cutIntoTiles(image, tileSide)};
}
