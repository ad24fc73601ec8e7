// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a picture of w × h pixels lies in the editor's square crop area: its scale (logical
// pixels per picture pixel) and the offset of its top-left corner. After every operation the
// scale stays in [minScale, maxScale] and the picture covers the whole square.
class AvatarCrop
{
public:
    static constexpr double minArea = 120;
    static constexpr double maxArea = 520;
    static constexpr double areaMargin = 32;
    static constexpr double fewestSourcePixels = 64;
    static constexpr double deepestZoom = 8;
    static constexpr int smallestOutput = 64;
    static constexpr int largestOutput = 512;

    AvatarCrop() = default;
    AvatarCrop(double imageWidth, double imageHeight) : _w(imageWidth), _h(imageHeight) { }

    // The crop square's side for the free room: the smaller side clamped to 120..520, less 32.
    static double sideFor(QSizeF room);

    double imageWidth() const { return _w; }
    double imageHeight() const { return _h; }
    double side() const { return _side; }
    double scale() const { return _scale; }
    QPointF offset() const { return _offset; }
    double minScale() const { return _minScale; }
    double maxScale() const { return _maxScale; }
    bool laidOut() const { return _side > 0; }

    // A new square side. The first one centres the picture at the smallest scale; later ones keep
    // the picture point at the centre and clamp the scale into the new range.
    void layout(double side);
    // Zooms to the wanted scale (clamped) keeping the picture point under focal where it can.
    void zoomTo(QPointF focal, double wanted);
    // One wheel notch: a positive delta (scrolling down) zooms out by 1.1, any other in.
    void wheel(QPointF pointer, double delta);
    void gestureStart(QPointF focal);
    void gestureUpdate(QPointF focal, double factor);
    // To the smallest scale from above 1.5 × it, else to twice it; about the centre.
    void doubleTap();
    // 0..1 over the scale range; 0 when the range is empty.
    double sliderValue() const;
    bool sliderEnabled() const { return _maxScale > _minScale; }
    void setSlider(double value);

    // The square of the picture inside the crop circle, in picture pixels, kept inside the picture.
    QRectF sourceSquare() const;
    // The side of the written file: the source side rounded, clamped to 64..512.
    int outputSide() const;

private:
    void clampOffset();
    QPointF centre() const { return {_side / 2, _side / 2}; }

    double _w = 1;
    double _h = 1;
    double _side = 0;
    double _scale = 1;
    QPointF _offset;
    double _minScale = 1;
    double _maxScale = 1;
    double _startScale = 1;
    QPointF _startPoint;
};
