// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A local picture cut to a circle (or, with a cornerRadius of 0 or more, a rounded square), scaled to cover. Painted with QPainter because shader effects
// draw nothing with the software scene graph. The file is decoded on a worker at the item's
// size in device pixels; the previous picture stays until the new one is ready, and a file that
// cannot be read leaves no picture (the caller draws its fallback then).
class RoundImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // Below 0 (the default): a circle.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit RoundImage(QQuickItem *parent = nullptr);

    QString path() const { return _path; }
    void setPath(const QString &path);
    qreal cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(qreal radius);
    Status status() const { return _status; }
    bool hasPicture() const { return !_picture.isNull(); }
    // The decoded square picture, side round(longer side × device pixel ratio).
    QImage picture() const { return _picture; }

    void paint(QPainter *painter) override;

    // A square of side pixels from the centre of the file's picture, scaled to cover it; null when
    // the file cannot be read. Safe on any thread.
    static QImage decodeCovering(const QString &path, int pixels);

Q_SIGNALS:
    void pathChanged();
    void cornerRadiusChanged();
    void statusChanged();
    void pictureChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    int targetPixels() const;
    void reload();
    void setStatus(Status status);
    void setPicture(QImage picture);

    QString _path;
    qreal _cornerRadius = -1;
    Status _status = Null;
    QImage _picture;
    int _decodedPixels = 0;
    // Drops the answer of a decode that a newer one replaced.
    quint64 _generation = 0;
};
