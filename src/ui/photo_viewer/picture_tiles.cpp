// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/photo_viewer/picture_tiles.h"

#include <algorithm>

// Steps over the picture by side in both directions and copies each square out with a border
// clipped to the picture; a side below 1 gives no tiles.
QList<PictureTile> cutIntoTiles(const QImage &picture, int side)
{
    QList<PictureTile> tiles;
    if (picture.isNull() || side <= 0)
        return tiles;
    const QRect whole = picture.rect();
    for (int y = 0; y < picture.height(); y += side) {
        for (int x = 0; x < picture.width(); x += side) {
            const QRect area(x, y, std::min(side, picture.width() - x), std::min(side, picture.height() - y));
            const QRect padded = area.adjusted(-1, -1, 1, 1).intersected(whole);
            // A corner tile at 0,0 has offset 0,0; a tile with neighbours above and left has 1,1.
            tiles.append({area, picture.copy(padded), area.topLeft() - padded.topLeft()});
        }
    }
    return tiles;
}
