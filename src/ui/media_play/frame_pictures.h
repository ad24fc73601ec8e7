// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QVideoFrame>

class QQuickItem;

// Turns video frames into pictures on a pool thread, so that converting a decoded frame (YUV to
// RGB, at full size) never holds up the window's thread. Only the newest frame counts: one that
// arrives while another is being turned waits, and a newer one takes its place.
class FramePictures : public QObject
{
    Q_OBJECT

public:
    explicit FramePictures(QObject *parent = nullptr);
    ~FramePictures() override;

    // Pictures larger than this are scaled down to just cover it, aspect kept; empty: as decoded.
    void setCover(QSize cover) { _cover = cover; }
    // The item's size in device pixels, for setCover.
    static QSize devicePixels(const QQuickItem &item);
    // Called on this object's thread; an invalid frame is ignored.
    void push(const QVideoFrame &frame);
    // Forgets the frames pushed so far: none of them is handed out.
    void drop();

    // The frame as a premultiplied ARGB picture; a null picture for a frame that would not convert.
    static QImage picture(const QVideoFrame &frame, QSize cover);

Q_SIGNALS:
    void ready(const QImage &picture);

private:
    void _start(QVideoFrame frame);
    void _finished();

    QFutureWatcher<QImage> _watcher;
    QVideoFrame _waiting; // invalid: none
    QSize _cover;
    bool _busy = false;
    bool _dropRunning = false;
};
