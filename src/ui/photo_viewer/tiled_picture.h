// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/photo_viewer/picture_decoding.h"

#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A picture file fitted into the item (its proportions kept, centred), for a viewer that zooms by
// growing the item. The file is decoded on a worker at the size shown; once the item grows past
// that, a sharper one (up to maxSide pixels a side) is decoded and drawn over it. Pictures become
// textures in tiles, a few per frame, so that no frame uploads a whole large photo. The old
// picture stays until a new path's one is decoded.
class TiledPicture : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int maxSide READ maxSide WRITE setMaxSide NOTIFY maxSideChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The picture's own size, upright; empty until decoded.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureChanged)
    // The size of the sharpest decode shown so far.
    Q_PROPERTY(QSize decodedSize READ decodedSize NOTIFY pictureChanged)

public:
    // In the order of Image.Status, so views can compare with either.
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    static constexpr int tileSide = 512;
    // Textures made per frame: two tiles are 2 MiB to upload, about 8 ms with Mesa's software
    // rasteriser on a busy machine.
    static constexpr int tilesPerFrame = 2;

    explicit TiledPicture(QQuickItem *parent = nullptr);

    QString path() const { return _path; }
    void setPath(const QString &path);
    int maxSide() const { return _maxSide; }
    void setMaxSide(int side);
    Status status() const { return _status; }
    QSize pictureSize() const { return _fit.natural; }
    QSize decodedSize() const { return _detail.size.isEmpty() ? _fit.size : _detail.size; }

Q_SIGNALS:
    void pathChanged();
    void maxSideChanged();
    void statusChanged();
    void pictureChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QSize shownPixels() const;
    QRectF drawnRect() const;
    bool fitIsMagnified() const;
    // Starts what the item's size now calls for: the first decode, or the sharper one.
    void refresh();
    void decode(QSize bound, bool detail);
    void decoded(DecodedPicture picture, bool detail);
    void setStatus(Status status);

    QString _path;
    int _maxSide = 4096;
    Status _status = Null;
    DecodedPicture _fit;
    DecodedPicture _detail;
    // Tell the scene graph which decodes its textures were made from.
    quint64 _fitSerial = 0;
    quint64 _detailSerial = 0;
    // Drops the answer of a decode that a newer path replaced.
    quint64 _generation = 0;
    bool _fitPending = false;
    bool _detailAsked = false;
};
