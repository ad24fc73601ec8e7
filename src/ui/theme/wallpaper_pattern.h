// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The doodle tile of one colour repeated over the item, one tile per 260 logical pixels whatever
// the screen's density. The tile comes from WallpaperTiles at the window's density; the item
// repaints only when its tile or its size changes, so a list scrolling over it costs nothing here.
class WallpaperPattern : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The side of the tile shown, in device pixels; 0 before the item is in a window.
    Q_PROPERTY(int tilePixels READ tilePixels NOTIFY tileChanged)

public:
    explicit WallpaperPattern(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    int tilePixels() const { return _tile.width(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void tileChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void refreshTile();

    QColor _color = Qt::transparent;
    QImage _tile;
};
