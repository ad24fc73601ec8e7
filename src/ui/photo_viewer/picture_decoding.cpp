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

QImage readUpright(const QString &path, QSize bound, QSize *natural)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A reader that cannot tell the size first decodes whole.
    if (!stored.isValid() || stored.isEmpty())
        return reader.read();
    // The reader scales before it turns, so a quarter-turned picture is scaled in its stored axes.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize target = fittedSize(upright, bound);
    if (target.isEmpty())
        return {};
    if (target != upright)
        reader.setScaledSize(turned ? target.transposed() : target);
    if (natural)
        *natural = upright;
    return reader.read();
}

DecodedPicture decodePicture(const QString &path, QSize bound, int tileSide)
{
    QSize natural;
    QImage image = readUpright(path, bound, &natural);
    if (image.isNull() || natural.isEmpty())
        return {};
    // Premultiplied is what textures take without another conversion when they are made.
    if (image.format() != QImage::Format_RGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return {natural, image.size(), cutIntoTiles(image, tileSide)};
}
