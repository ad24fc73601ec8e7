// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/calls/round_video_preview.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>

// Camera frames pass from the feed through the sink to FramePictures, which turns them into
// images, and come back through its ready signal to _setFrame, whose update() leads to paint. An
// empty frame skips the conversion and clears the picture at once. The setters return early on an
// unchanged value, so equal assignments from bindings cause neither signals nor repaints.
RoundVideoPreview::RoundVideoPreview(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&_sink, &QVideoSink::videoFrameChanged, this, &RoundVideoPreview::_onFrame);
    connect(&_pictures, &FramePictures::ready, this, &RoundVideoPreview::_setFrame);
    _feed.setVideoSink(&_sink);
}

void RoundVideoPreview::setRenderer(QObject *renderer)
{
    if (renderer == _feed.renderer())
        return;
    _feed.setRenderer(renderer);
    Q_EMIT rendererChanged();
}

void RoundVideoPreview::setCornerRadius(qreal radius)
{
    if (radius == _cornerRadius)
        return;
    _cornerRadius = radius;
    Q_EMIT cornerRadiusChanged();
    update();
}

void RoundVideoPreview::setMirrored(bool mirrored)
{
    if (mirrored == _mirrored)
        return;
    _mirrored = mirrored;
    Q_EMIT mirroredChanged();
    update();
}

void RoundVideoPreview::_onFrame(const QVideoFrame &frame)
{
    // An empty frame: the camera stopped, and what is still being turned into a picture is late.
    if (!frame.isValid()) {
        _pictures.drop();
        _setFrame(QImage());
        return;
    }
    // Set anew before each push, so a resized item gets pictures for its new size from the next
    // frame on.
    _pictures.setCover(FramePictures::devicePixels(*this));
    _pictures.push(frame);
}

void RoundVideoPreview::_setFrame(const QImage &frame)
{
    // Compared before and after the assignment, so hasFrameChanged fires when a picture appears or
    // goes, not for each new frame.
    const bool had = hasFrame();
    _frame = frame;
    if (had != hasFrame())
        Q_EMIT hasFrameChanged();
    update();
}

QRectF RoundVideoPreview::coveringSource(const QSizeF &picture, const QSizeF &box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // The larger ratio fills the box on both axes, and dividing the box by it gives the visible
    // part in picture pixels. A 640x480 picture in a 100x100 box has ratios 0.156 and 0.208, so
    // 480x480 is shown, starting at x = 80, y = 0.
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown};
}

void RoundVideoPreview::paint(QPainter *painter)
{
    if (_frame.isNull())
        return;
    const QRectF box = boundingRect();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(box, _cornerRadius, _cornerRadius);
    painter->setClipPath(shape);
    if (_mirrored) {
        // Together with the scale this maps x to left + right - x, so the box lands on itself: in
        // a box from 0 to 100, x = 10 is drawn at 90.
        painter->translate(box.right() + box.left(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(box, _frame, coveringSource(QSizeF(_frame.size()), box.size()));
}
