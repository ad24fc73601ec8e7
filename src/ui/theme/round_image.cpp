// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/round_image.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

// Shows an image file cropped to an ellipse or a rounded box. A new path, size or pixel ratio
// leads to reload, which decodes a square picture on a worker thread; the watcher brings it back
// to the item's thread, where paint uses it as a brush. A generation counter ties each decode to
// its request, so a late result of an older one is dropped.
RoundImage::RoundImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundImage::setPath(const QString &path)
{
    if (path == _path)
        return;
    _path = path;
    Q_EMIT pathChanged();
    reload();
}

void RoundImage::setCornerRadius(qreal radius)
{
    if (radius == _cornerRadius)
        return;
    _cornerRadius = radius;
    Q_EMIT cornerRadiusChanged();
    update();
}

// The longer side counts because the square must cover the box: 40 by 30 at ratio 1.5 gives 60.
int RoundImage::targetPixels() const
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return int(std::lround(std::max(width(), height()) * ratio));
}

// Runs on a worker thread, so it must not touch the item. The result is exactly pixels by pixels,
// or null on failure.
QImage RoundImage::decodeCovering(const QString &path, int pixels)
{
    if (path.isEmpty() || pixels <= 0)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize full = reader.size();
    // Decoding at the size shown keeps a large photo from costing its full size in memory.
    if (full.isValid() && !full.isEmpty() && !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        // For 60 pixels, a 4000 by 3000 photo is decoded at 80 by 60. One turned by 90 degrees is
        // reduced only after reading.
        reader.setScaledSize(full.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect centre((image.width() - pixels) / 2, (image.height() - pixels) / 2, pixels, pixels);
    return image.copy(centre).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void RoundImage::reload()
{
    // Raised before the early returns, so clearing the path also invalidates a decode still
    // running.
    const quint64 generation = ++_generation;
    const int pixels = targetPixels();
    if (_path.isEmpty()) {
        setPicture({});
        setStatus(Null);
        return;
    }
    if (pixels <= 0)
        return; // decoded once the item has a size
    _decodedPixels = pixels;
    setStatus(Loading);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != _generation)
            return;
        QImage decoded = watcher->result();
        // Must be read before the move below empties the image.
        const bool ok = !decoded.isNull();
        setPicture(std::move(decoded));
        setStatus(ok ? Ready : Error);
    });
    watcher->setFuture(QtConcurrent::run(&RoundImage::decodeCovering, _path, pixels));
}

void RoundImage::setStatus(Status status)
{
    if (status == _status)
        return;
    _status = status;
    Q_EMIT statusChanged();
}

void RoundImage::setPicture(QImage picture)
{
    const bool had = hasPicture();
    _picture = std::move(picture);
    if (had || hasPicture())
        Q_EMIT pictureChanged();
    update();
}

void RoundImage::paint(QPainter *painter)
{
    if (_picture.isNull())
        return;
    const QRectF box = boundingRect();
    QBrush brush(_picture);
    // The square picture covers a box of any shape, centred; the overflow is cut off.
    const double side = std::max(box.width(), box.height());
    QTransform scale;
    // Translation comes first so that it stays in item units. A 40 by 20 box has side 40 and
    // shifts the picture up by 10.
    scale.translate(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2);
    scale.scale(side / _picture.width(), side / _picture.height());
    brush.setTransform(scale);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    // A negative radius selects the ellipse, which is a circle in a square box.
    if (_cornerRadius < 0)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, _cornerRadius, _cornerRadius);
}

void RoundImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Resizing that leaves the pixel target unchanged needs no new decode; paint rescales the
    // picture.
    if (!_path.isEmpty() && targetPixels() != _decodedPixels)
        reload();
}

void RoundImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if ((change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) && !_path.isEmpty()
        && targetPixels() != _decodedPixels)
        reload();
}
