// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/media_play/video_sink_picture.h"

// Video in a rectangle, its aspect kept: fitted inside the item, or covering it and cut at the
// sides (as VideoOutput's PreserveAspectFit and PreserveAspectCrop).
class VideoPicture : public VideoSinkPicture
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool crop READ crop WRITE setCrop NOTIFY cropChanged)

public:
    using VideoSinkPicture::VideoSinkPicture;

    bool crop() const { return _crop; }
    void setCrop(bool crop);

    // Where a picture of this size lands in an item of that size, and which part of it shows.
    struct Placement
    {
        QRectF target;
        QRectF source;
    };
    static Placement place(QSizeF picture, QSizeF item, bool crop);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void cropChanged();

private:
    bool _crop = false;
};
