// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/round_video_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Paints the current video frame into the largest centred circle the item can hold, over a disc of
// the fill colour that shows alone while there is no frame.
void RoundVideoPicture::setFill(const QColor &fill)
{
    if (fill == _fill)
        return;
    _fill = fill;
    Q_EMIT fillChanged();
    update();
}

void RoundVideoPicture::setMirrored(bool mirrored)
{
    if (mirrored == _mirrored)
        return;
    _mirrored = mirrored;
    Q_EMIT mirroredChanged();
    update();
}

// A 640x480 picture gives side 480 and the rectangle (80, 0, 480, 480), so the longer dimension
// loses equal strips at both ends.
QRectF RoundVideoPicture::coveringSource(QSizeF picture)
{
    const double side = std::min(picture.width(), picture.height());
    return {(picture.width() - side) / 2, (picture.height() - side) / 2, side, side};
}

void RoundVideoPicture::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    const QRectF disc((width() - side) / 2, (height() - side) / 2, side, side);
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(_fill);
    painter->drawEllipse(disc);
    const QImage picture = frame();
    if (picture.isNull())
        return;
    QPainterPath circle;
    circle.addEllipse(disc);
    painter->setClipPath(circle);
    // Each x becomes 2 * centre - x, which flips the picture about the disc's vertical axis;
    // without the shift it would land outside the clip.
    if (_mirrored) {
        painter->translate(disc.center().x() * 2, 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(disc, picture, coveringSource(picture.size()));
}
