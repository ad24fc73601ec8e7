// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/frame_pictures.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

// Runs one conversion at a time: push() starts it or parks the frame, and _finished() starts the
// parked one before it hands out the finished picture. The pool thread works on its own copies of
// the frame and the cover size, so the flags need no lock.
FramePictures::FramePictures(QObject *parent) : QObject(parent)
{
    connect(&_watcher, &QFutureWatcher<QImage>::finished, this, &FramePictures::_finished);
}

FramePictures::~FramePictures()
{
    // A conversion still running finishes on its own; nobody takes its picture.
    _watcher.disconnect(this);
}

QSize FramePictures::devicePixels(const QQuickItem &item)
{
    // An item outside a window counts as ratio 1. Rounded up so that no edge is left short: 101
    // wide at 1.5 gives 152.
    const qreal ratio = item.window() ? item.window()->effectiveDevicePixelRatio() : 1.0;
    return {int(std::ceil(item.width() * ratio)), int(std::ceil(item.height() * ratio))};
}

QImage FramePictures::picture(const QVideoFrame &frame, QSize cover)
{
    QImage image = frame.toImage();
    if (image.isNull())
        return {};
    // Only shrinks, and only when both sides are larger: 1280x720 for a cover of 360x360 becomes
    // 640x360, while 1280x300 stays.
    if (!cover.isEmpty() && (image.width() > cover.width() && image.height() > cover.height()))
        image = image.scaled(cover, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void FramePictures::push(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    if (_busy) {
        _waiting = frame;
        return;
    }
    _start(frame);
}

void FramePictures::drop()
{
    _waiting = {};
    // A running conversion is not stopped, its result is thrown away. False when none runs, or the
    // next picture would be lost.
    _dropRunning = _busy;
}

void FramePictures::_start(QVideoFrame frame)
{
    _busy = true;
    _watcher.setFuture(QtConcurrent::run(&FramePictures::picture, std::move(frame), _cover));
}

void FramePictures::_finished()
{
    _busy = false;
    // Read before _start() puts another future into the watcher.
    const QImage image = _dropRunning ? QImage() : _watcher.result();
    _dropRunning = false;
    if (_waiting.isValid())
        _start(std::exchange(_waiting, {}));
    if (!image.isNull())
        Q_EMIT ready(image);
}
