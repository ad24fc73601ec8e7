// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/avatar_editor_image.h"

#include "core/errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace avatar_image {

QSize decodedSize(QSize original)
{
    const int longer = std::max(original.width(), original.height());
    if (longer <= longestSide)
        return original;
    const double k = double(longestSide) / longer;
    return {std::max(1, int(std::round(original.width() * k))), std::max(1, int(std::round(original.height() * k)))};
}

bool jpegIsComplete(const QByteArray &bytes)
{
    // Entropy-coded data holds 0xFF only before 0x00 or a restart marker, so the last start of
    // scan and an end of image after it are real markers. libjpeg pads a cut-off file with grey
    // and reports success, so this is the only sign of it.
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) >= 0;
}

QImage decode(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    file.close();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (reader.format() == "jpeg" && !jpegIsComplete(bytes))
        return {};
    const QSize original = reader.size();
    if (!original.isValid() || original.isEmpty())
        return {};
    // The scaled size is in the file's own orientation; the turn comes after it, so the longer
    // side, and with it the factor, is the same either way.
    const QSize target = decodedSize(original);
    if (target != original)
        reader.setScaledSize(target);
    return reader.read();
}

QImage render(const QImage &picture, QRectF source, int n)
{
    if (picture.isNull() || n <= 0)
        return {};
    const QRectF bounds(QPointF(0, 0), QSizeF(picture.size()));
    const double side = std::min({source.width(), bounds.width(), bounds.height()});
    const double left = std::clamp(source.left(), 0.0, bounds.width() - side);
    const double top = std::clamp(source.top(), 0.0, bounds.height() - side);
    // Whole pixels only: a fractional edge would blend in a sliver from outside the square.
    const QRect whole = QRectF(left, top, side, side).toAlignedRect().intersected(picture.rect());
    const QImage square = picture.copy(whole).convertToFormat(QImage::Format_ARGB32);
    // The smooth scale averages areas when shrinking, so a 2048 picture down to 64 keeps no jaggies.
    return square.scaled(n, n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

QString writePng(const QByteArray &png)
{
    if (png.isEmpty())
        throw FileError(QStringLiteral("no picture to write"));
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vr_avatar_XXXXXX"));
    if (!folder.isValid())
        throw FileError(QStringLiteral("cannot create a temporary folder: ") + folder.errorString());
    folder.setAutoRemove(false);
    const QString path = folder.filePath(QStringLiteral("avatar.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush())
        throw FileError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    file.close();
    return path;
}

QString renderAndWrite(const QImage &picture, QRectF source, int n)
{
    return writePng(encodePng(render(picture, source, n)));
}

} // namespace avatar_image
