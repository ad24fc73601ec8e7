// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/video_picture.h"

#include <QPainter>

// Paints the video's current frame into the item, either fitted whole or filling it with the
// overflow cut. paint passes the two sizes and the crop flag to place, then draws the source
// rectangle it returns onto the target. A new crop only schedules a repaint.
void VideoPicture::setCrop(bool crop)
{
    if (crop == _crop)
        return;
    _crop = crop;
    Q_EMIT cropChanged();
    update();
}

VideoPicture::Placement VideoPicture::place(QSizeF picture, QSizeF item, bool crop)
{
    if (picture.isEmpty() || item.isEmpty())
        return {};
    const QSizeF scaled = picture.scaled(item, crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (!crop)
        return {QRectF(QPointF((item.width() - scaled.width()) / 2, (item.height() - scaled.height()) / 2), scaled),
                QRectF(QPointF(0, 0), picture)};
    // The part of the picture that the item shows, in the picture's own pixels.
    const double scale = scaled.width() / picture.width();
    // For a 1920x1080 picture in a 540x540 item, scaled is 960x540 and scale 0.5, so 1080x1080
    // shows, from x = 420.
    const QSizeF shown(item.width() / scale, item.height() / scale);
    return {QRectF(QPointF(0, 0), item),
            QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown)};
}

void VideoPicture::paint(QPainter *painter)
{
    const QImage picture = frame();
    const Placement placement = place(picture.size(), size(), _crop);
    if (placement.target.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(placement.target, picture, placement.source);
}
