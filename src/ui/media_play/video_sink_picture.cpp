// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/video_sink_picture.h"

#include <QVideoFrame>

VideoSinkPicture::VideoSinkPicture(QQuickItem *parent)
    : QQuickPaintedItem(parent), _sink(std::make_unique<QVideoSink>())
{
    setAntialiasing(true);
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, &VideoSinkPicture::onFrame);
    connect(&_pictures, &FramePictures::ready, this, &VideoSinkPicture::onPicture);
}

VideoSinkPicture::~VideoSinkPicture()
{
    _sink->disconnect(this);
}

QVideoSink *VideoSinkPicture::videoSink() const
{
    return _sink.get();
}

void VideoSinkPicture::onFrame(const QVideoFrame &frame)
{
    // An empty frame ends a stream; the last picture stays until the next one.
    if (!frame.isValid())
        return;
    // No larger than the item needs.
    _pictures.setCover(FramePictures::devicePixels(*this));
    _pictures.push(frame);
}

void VideoSinkPicture::onPicture(const QImage &picture)
{
    const bool first = _frame.isNull();
    _frame = picture;
    if (first)
        Q_EMIT frameChanged();
    update();
}
