// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/wallpaper_pattern.h"

#include "ui/theme/wallpaper_tiles.h"

#include <QPainter>
#include <QQuickWindow>

WallpaperPattern::WallpaperPattern(QQuickItem *parent) : QQuickPaintedItem(parent) { }

void WallpaperPattern::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    refreshTile();
}

void WallpaperPattern::refreshTile()
{
    if (!window())
        return;
    // Rendered at once when missing (16 small icons), so a new colour never blanks the doodles.
    QImage tile = WallpaperTiles::instance().tile(_color.rgba(), window()->effectiveDevicePixelRatio());
    if (tile.cacheKey() == _tile.cacheKey())
        return;
    _tile = std::move(tile);
    Q_EMIT tileChanged();
    update();
}

void WallpaperPattern::paint(QPainter *painter)
{
    if (_tile.isNull())
        return;
    // Each tile drawn into its 260-px square: the image's device pixels land one to one.
    const int side = WallpaperTiles::logicalSide;
    for (int y = 0; y < height(); y += side) {
        for (int x = 0; x < width(); x += side)
            painter->drawImage(QRectF(x, y, side, side), _tile);
    }
}

void WallpaperPattern::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        refreshTile();
}
