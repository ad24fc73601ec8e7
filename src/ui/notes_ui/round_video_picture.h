// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/frame_pictures.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QVideoFrame;
class QVideoSink;

// Video cut to a circle over a filled disc, scaled to cover it with the picture's own aspect.
// Painted from the frames of its own sink, because shader effects and clipped VideoOutputs draw
// nothing round with the software scene graph.
class RoundVideoPicture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *videoSink READ videoSink CONSTANT)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    // Mirrored left to right, as a front camera's preview is shown.
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)

public:
    explicit RoundVideoPicture(QQuickItem *parent = nullptr);
    ~RoundVideoPicture() override;

    QObject *videoSink() const;
    QColor fill() const { return _fill; }
    void setFill(const QColor &fill);
    bool hasFrame() const { return !_frame.isNull(); }
    bool mirrored() const { return _mirrored; }
    void setMirrored(bool mirrored);
    QImage frame() const { return _frame; }

    // The part of a picture of this size that covers a square: its centre, aspect kept.
    static QRectF coveringSource(QSizeF picture);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void fillChanged();
    void frameChanged();
    void mirroredChanged();

private:
    void onFrame(const QVideoFrame &frame);
    void onPicture(const QImage &picture);

    std::unique_ptr<QVideoSink> _sink;
    FramePictures _pictures;
    QImage _frame;
    QColor _fill = Qt::black;
    bool _mirrored = false;
};
