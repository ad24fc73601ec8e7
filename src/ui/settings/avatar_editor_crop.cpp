// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/avatar_editor_crop.h"

#include <algorithm>
#include <cmath>

// Keeps a picture positioned behind a square crop area and works out which source pixels the
// square covers. _scale is screen units per picture pixel and _offset is the picture's top left
// corner within the square. layout must come first, since it sets the scale limits; zooms and
// gestures then keep a picture point under the focal point and end in clampOffset, so the square
// stays covered.
double AvatarCrop::sideFor(QSizeF room)
{
    return std::clamp(std::min(room.width(), room.height()), minArea, maxArea) - areaMargin;
}

void AvatarCrop::layout(double side)
{
    if (side == _side || side <= 0)
        return;
    const bool first = _side == 0;
    // The picture point to hold at the centre, worked out before the side and scale change.
    const QPointF kept = first ? QPointF(_w / 2, _h / 2) : (centre() - _offset) / _scale;
    _side = side;
    // The shorter edge just fills the square: 4000 × 3000 with side 300 gives 0.1.
    _minScale = side / std::min(_w, _h);
    // The outer maximum keeps the limits in order for small pictures, as std::clamp requires.
    _maxScale = std::max(_minScale, std::min(side / fewestSourcePixels, deepestZoom * _minScale));
    _scale = first ? _minScale : std::clamp(_scale, _minScale, _maxScale);
    _offset = centre() - kept * _scale;
    clampOffset();
}

void AvatarCrop::clampOffset()
{
    // Bounds first: the picture is never narrower than the square, so low <= 0, but float
    // rounding at the smallest scale can put it a hair above.
    const double lowX = std::min(0.0, _side - _w * _scale);
    const double lowY = std::min(0.0, _side - _h * _scale);
    _offset.setX(std::clamp(_offset.x(), lowX, 0.0));
    _offset.setY(std::clamp(_offset.y(), lowY, 0.0));
}

void AvatarCrop::zoomTo(QPointF focal, double wanted)
{
    const double target = std::clamp(wanted, _minScale, _maxScale);
    const QPointF point = (focal - _offset) / _scale;
    _scale = target;
    _offset = focal - point * target;
    clampOffset();
}

void AvatarCrop::wheel(QPointF pointer, double delta)
{
    zoomTo(pointer, delta > 0 ? _scale / 1.1 : _scale * 1.1);
}

void AvatarCrop::gestureStart(QPointF focal)
{
    _startScale = _scale;
    _startPoint = (focal - _offset) / _scale;
}

void AvatarCrop::gestureUpdate(QPointF focal, double factor)
{
    // The factor counts from the gesture's start, so repeated updates do not compound.
    _scale = std::clamp(_startScale * factor, _minScale, _maxScale);
    _offset = focal - _startPoint * _scale;
    clampOffset();
}

void AvatarCrop::doubleTap()
{
    zoomTo(centre(), _scale > 1.5 * _minScale ? _minScale : 2 * _minScale);
}

double AvatarCrop::sliderValue() const
{
    if (!sliderEnabled())
        return 0;
    return std::clamp((_scale - _minScale) / (_maxScale - _minScale), 0.0, 1.0);
}

void AvatarCrop::setSlider(double value)
{
    if (!sliderEnabled())
        return;
    zoomTo(centre(), _minScale + std::clamp(value, 0.0, 1.0) * (_maxScale - _minScale));
}

QRectF AvatarCrop::sourceSquare() const
{
    // With side 300, scale 0.1 and offset x -50, the square starts at pixel 500 and spans 3000.
    // The minimum absorbs rounding, so the clamps below keep valid bounds.
    const double side = std::min({_side / _scale, _w, _h});
    const double left = std::clamp(-_offset.x() / _scale, 0.0, _w - side);
    const double top = std::clamp(-_offset.y() / _scale, 0.0, _h - side);
    return {left, top, side, side};
}

int AvatarCrop::outputSide() const
{
    // std::round rounds halves away from zero.
    return std::clamp(int(std::round(_side / _scale)), smallestOutput, largestOutput);
}
