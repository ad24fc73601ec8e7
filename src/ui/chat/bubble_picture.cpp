// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/bubble_picture.h"

#include "ui/chat/bubble_shape.h"
#include "ui/chat/link_previews.h"
#include "ui/photo_viewer/picture_decoding.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

// Turns a file path or a link preview into one image and paints it cropped to the item. Each
// source setter ends in reload(), which takes a preview's picture at once or decodes the file on a
// worker thread and hands the result to finish(). A generation counter shared by all loads decides
// whether a late result still counts.
BubblePicture::BubblePicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BubblePicture::setPath(const QString &path)
{
    if (path == _path)
        return;
    _path = path;
    Q_EMIT sourceChanged();
    reload();
}

void BubblePicture::setPreviews(LinkPreviews *previews)
{
    if (previews == _previews)
        return;
    _previews = previews;
    Q_EMIT sourceChanged();
    reload();
}

void BubblePicture::setPreviewUrl(const QString &url)
{
    if (url == _previewUrl)
        return;
    _previewUrl = url;
    Q_EMIT sourceChanged();
    reload();
}

void BubblePicture::setCorner(double &corner, double r)
{
    if (corner == r)
        return;
    corner = r;
    Q_EMIT cornersChanged();
    update();
}

// Runs on a worker thread, so it is static and works on its arguments alone, never on the item's
// fields.
QImage BubblePicture::decode(const QString &path, int maxWidth)
{
    // The height is left unbounded so that only the width limits the size.
    QImage image = readUpright(path, QSize(maxWidth, std::numeric_limits<int>::max()));
    if (image.isNull())
        return {};
    // A format whose reader cannot scale as it decodes comes whole.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void BubblePicture::reload()
{
    // Raised before any branch, so switching to a preview or to an empty path also outdates a
    // decode still running.
    const quint64 generation = ++_generation;
    // A preview wins over a path when both are set.
    if (_previews && !_previewUrl.isEmpty()) {
        const QImage picture = _previews->picture(_previewUrl);
        _picture = picture;
        _status = picture.isNull() ? Error : Ready;
        Q_EMIT statusChanged();
        update();
        return;
    }
    if (_path.isEmpty()) {
        finish({});
        // Must follow finish(), which reports a null picture as Error.
        _status = Null;
        Q_EMIT statusChanged();
        return;
    }
    // The previous picture stays in place and keeps being painted until the new one arrives.
    _status = Loading;
    Q_EMIT statusChanged();
    auto *watcher = new QFutureWatcher<QImage>(this);
    // With the item as context, this runs in the item's thread, where its fields may be changed. A
    // result from an older generation is dropped, so a slow first file cannot replace a newer one.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == _generation)
            finish(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&BubblePicture::decode, _path, int(maxDecodeWidth)));
}

void BubblePicture::finish(QImage picture)
{
    _picture = std::move(picture);
    _status = _picture.isNull() ? Error : Ready;
    Q_EMIT statusChanged();
    update();
}

void BubblePicture::paint(QPainter *painter)
{
    if (_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box = boundingRect();
    // Cover: scale so both sides fill the box, then centre.
    const double scale = std::max(box.width() / _picture.width(), box.height() / _picture.height());
    // A 200 × 100 picture in a 100 × 100 box gets scale 1 and starts at x = -50; the clip cuts 50
    // off each side.
    const QSizeF drawn(_picture.width() * scale, _picture.height() * scale);
    const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setClipPath(BubbleShape::roundedRect(box, _topLeft, _topRight, _bottomRight, _bottomLeft));
    painter->drawImage(target, _picture);
}
