// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>

// Pictures for the avatar editor's tests, written by the tests themselves.
namespace avatar_samples {

inline const QColor topLeft{0xE0, 0x20, 0x20};
inline const QColor topRight{0x20, 0xC0, 0x20};
inline const QColor bottomLeft{0x20, 0x40, 0xE0};
inline const QColor bottomRight{0xF0, 0xD0, 0x20};

// Four flat quadrants, split at the middle.
inline QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int midX = width / 2;
    const int midY = height / 2;
    painter.fillRect(0, 0, midX, midY, topLeft);
    painter.fillRect(midX, 0, width - midX, midY, topRight);
    painter.fillRect(0, midY, midX, height - midY, bottomLeft);
    painter.fillRect(midX, midY, width - midX, height - midY, bottomRight);
    return image;
}

// A photo-like picture: a diagonal gradient with a disc, so a crop shows where it came from.
inline QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    sky.setColorAt(1, QColor(0xF5, 0xB0, 0x6E));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFF, 0xE9, 0x8A));
    painter.setPen(Qt::NoPen);
    const int r = std::min(width, height) / 4;
    painter.drawEllipse(QPoint(width / 2, height / 2), r, r);
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = 85)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A JPEG with an EXIF orientation tag (6: turn 90° clockwise to show) after its start marker.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008000101120003000000010000");
    tiff[19] = char(orientation); // the value's low byte (big-endian SHORT)
    tiff.append(QByteArray(6, '\0')); // the value's padding, then no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment = QByteArray::fromHex("ffe1");
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

} // namespace avatar_samples
