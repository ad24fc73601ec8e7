// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/video_sink_picture.h"

#include <QColor>

// Video cut to a circle over a filled disc, scaled to cover it with the picture's own aspect.
class RoundVideoPicture : public VideoSinkPicture
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)
    // Mirrored left to right, as a front camera's preview is shown.
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)

public:
    using VideoSinkPicture::VideoSinkPicture;

    QColor fill() const { return _fill; }
    void setFill(const QColor &fill);
    bool mirrored() const { return _mirrored; }
    void setMirrored(bool mirrored);

    // The part of a picture of this size that covers a square: its centre, aspect kept.
    static QRectF coveringSource(QSizeF picture);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void fillChanged();
    void mirroredChanged();

private:
    QColor _fill = Qt::black;
    bool _mirrored = false;
};
