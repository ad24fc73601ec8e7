// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notes_ui/round_video_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

RoundVideoPicture::RoundVideoPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent), _sink(std::make_unique<QVideoSink>())
{
    setAntialiasing(true);
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &RoundVideoPicture::onFrame);
    connect(&_pictures, &FramePictures::ready, this, &RoundVideoPicture::onPicture);
}

RoundVideoPicture::~RoundVideoPicture()
{
    _sink->disconnect(this);
}

QObject *RoundVideoPicture::videoSink() const
{
    return _sink.get();
}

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

void RoundVideoPicture::onFrame(const QVideoFrame &frame)
{
    // An empty frame ends a stream; the last picture stays until the next one.
    if (!frame.isValid())
        return;
    // Turned into a picture no larger than the item needs, away from the window's thread.
    _pictures.setCover(FramePictures::devicePixels(*this));
    _pictures.push(frame);
}

void RoundVideoPicture::onPicture(const QImage &picture)
{
    const bool first = _frame.isNull();
    _frame = picture;
    if (first)
        Q_EMIT frameChanged();
    update();
}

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
    if (_frame.isNull())
        return;
    QPainterPath circle;
    circle.addEllipse(disc);
    painter->setClipPath(circle);
    if (_mirrored) {
        painter->translate(disc.center().x() * 2, 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(disc, _frame, coveringSource(_frame.size()));
}
