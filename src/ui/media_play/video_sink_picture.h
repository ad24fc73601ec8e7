// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/frame_pictures.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QVideoFrame;

// Video painted from the frames of the item's own sink, where a VideoOutput cannot draw: it
// converts frames in shaders, which the software scene graph does not draw, and it is never
// clipped round. Each frame is turned into a picture away from the window's thread.
class VideoSinkPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVideoSink *videoSink READ videoSink CONSTANT)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)

public:
    explicit VideoSinkPicture(QQuickItem *parent = nullptr);
    ~VideoSinkPicture() override;

    QVideoSink *videoSink() const;
    bool hasFrame() const { return !_frame.isNull(); }
    QImage frame() const { return _frame; }

Q_SIGNALS:
    // The first picture came; later ones only repaint.
    void frameChanged();

private:
    void onFrame(const QVideoFrame &frame);
    void onPicture(const QImage &picture);

    std::unique_ptr<QVideoSink> _sink;
    FramePictures _pictures;
    QImage _frame;
};
