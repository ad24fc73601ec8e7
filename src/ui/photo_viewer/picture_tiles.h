// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

// One square of a picture that is too large to become a single texture in one frame.
struct PictureTile
{
    // The part of the picture it shows, in the picture's pixels.
    QRect area;
    // That part with one more pixel of each neighbour around it, so that smooth filtering blends
    // across the seams instead of smearing each tile's own edge.
    QImage image;
    // Where area begins inside image.
    QPoint offset;
};

// The picture cut into tiles of side × side pixels (smaller at the right and bottom edges), row by
// row; the areas cover the picture once. Empty for a null picture.
QList<PictureTile> cutIntoTiles(const QImage &picture, int side);
