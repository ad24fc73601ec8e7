// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

namespace avatar_image {

constexpr int longestSide = 2048;

// The size a picture of that size is decoded at: the longer side at most 2048, the proportions
// kept, halves rounded away from zero.
QSize decodedSize(QSize original);
// Whether JPEG bytes run to their end-of-image marker.
bool jpegIsComplete(const QByteArray &bytes);
// The file's first frame, turned as its EXIF orientation says, at decodedSize; null for anything
// that is no readable picture (also one too large to decode). Safe on any thread.
QImage decode(const QString &path);
// The source square of the picture drawn into an n × n image at high filter quality; the square
// is kept inside the picture first.
QImage render(const QImage &picture, QRectF source, int n);
// The PNG bytes of the image; empty when it cannot be encoded.
QByteArray encodePng(const QImage &image);
// Writes the bytes, flushed, as "avatar.png" in a new "vr_avatar_*" folder of the temporary
// folder, which stays behind. The file's path; throws FileError.
QString writePng(const QByteArray &png);
// render, encodePng and writePng in one: what the editor's save runs on a worker.
QString renderAndWrite(const QImage &picture, QRectF source, int n);

} // namespace avatar_image
