// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/calls/call_video_feed.h"
#include "ui/media_play/frame_pictures.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

// A call's own camera as the small preview: the newest frame, scaled to cover, mirrored and cut
// to a rounded rectangle. Painted with QPainter, since the software scene graph draws no
// shader effects (and so no rounded VideoOutput).
class RoundVideoPreview : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit RoundVideoPreview(QQuickItem *parent = nullptr);

    QObject *renderer() const { return _feed.renderer(); }
    void setRenderer(QObject *renderer);
    qreal cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(qreal radius);
    bool mirrored() const { return _mirrored; }
    void setMirrored(bool mirrored);
    bool hasFrame() const { return !_frame.isNull(); }
    QImage frame() const { return _frame; }

    void paint(QPainter *painter) override;

    // The part of a picture of that size that covers the box's shape, centred.
    static QRectF coveringSource(const QSizeF &picture, const QSizeF &box);

Q_SIGNALS:
    void rendererChanged();
    void cornerRadiusChanged();
    void mirroredChanged();
    void hasFrameChanged();

private:
    void _onFrame(const QVideoFrame &frame);
    void _setFrame(const QImage &frame);

    QVideoSink _sink;
    CallVideoFeed _feed;
    FramePictures _pictures;
    QImage _frame;
    qreal _cornerRadius = 0;
    bool _mirrored = true;
};
