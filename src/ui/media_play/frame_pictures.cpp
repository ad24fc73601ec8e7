// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/frame_pictures.h"

#include <QtConcurrent/QtConcurrentRun>

FramePictures::FramePictures(QObject *parent) : QObject(parent)
{
    connect(&_watcher, &QFutureWatcher<QImage>::finished, this, &FramePictures::_finished);
}

FramePictures::~FramePictures()
{
    // A conversion still running finishes on its own; nobody takes its picture.
    _watcher.disconnect(this);
}

QImage FramePictures::picture(const QVideoFrame &frame, QSize cover)
{
    QImage image = frame.toImage();
    if (image.isNull())
        return {};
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
    _waiting.reset();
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
    const QImage image = _dropRunning ? QImage() : _watcher.result();
    _dropRunning = false;
    if (_waiting) {
        QVideoFrame next = std::move(*_waiting);
        _waiting.reset();
        _start(std::move(next));
    }
    if (!image.isNull())
        Q_EMIT ready(image);
}
