// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/media_play/video_poster.h"

#include "ui/media_play/video_posters.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Paints a video's poster as a rounded tile. setPath asks the shared VideoPosters for the file,
// and take copies what is known about it into the item; when the shared ready signal names this
// path, take runs again. paint uses just that copy, so it never waits for a file to open.
VideoPoster::VideoPoster(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(&VideoPosters::shared(), &VideoPosters::ready, this, [this](const QString &path) {
        if (path == _path)
            take();
    });
}

double VideoPoster::tileAspect(double videoAspect)
{
    // The finite test comes first because clamp would let a NaN through. An aspect of 0 gives
    // 16:9, 0.5 gives 0.6 and 3 gives 2.2.
    const double aspect = std::isfinite(videoAspect) && videoAspect > 0 ? videoAspect : 16.0 / 9.0;
    return std::clamp(aspect, 0.6, 2.2);
}

void VideoPoster::setPath(const QString &path)
{
    if (path == _path)
        return;
    _path = path;
    Q_EMIT pathChanged();
    if (!path.isEmpty())
        VideoPosters::shared().request(path);
    // Needed even right after a request: a poster already known sends no new ready signal, and an
    // empty path has to clear the old picture.
    take();
}

void VideoPoster::setRadius(double radius)
{
    if (radius == _radius)
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void VideoPoster::take()
{
    if (_path.isEmpty()) {
        _status = Null;
        _frame = {};
        _aspect = 0;
        _duration = 0;
    } else {
        const VideoPosters::Poster poster = VideoPosters::shared().poster(_path);
        _status = poster.status == VideoPosters::Poster::Status::ready ? Ready
                : poster.status == VideoPosters::Poster::Status::failed ? Error : Loading;
        _frame = poster.frame;
        _aspect = poster.videoSize.height() > 0
                      ? double(poster.videoSize.width()) / double(poster.videoSize.height()) : 0;
        _duration = poster.duration;
    }
    Q_EMIT posterChanged();
    update();
}

void VideoPoster::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    const QRectF target(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(target, _radius, _radius);
    painter->fillPath(clip, Qt::black);
    // The black shape stands alone until a frame is there; this also keeps zero sizes out of the
    // divisions below.
    if (_frame.isNull())
        return;
    // Cover: the frame's middle part with the item's shape.
    const double scale = std::max(target.width() / _frame.width(), target.height() / _frame.height());
    // A 560x315 frame in a 200x200 tile has a scale of about 0.635, so 315x315 of it shows, from x
    // = 122.5.
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF source((_frame.width() - shown.width()) / 2, (_frame.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, _frame, source);
}
