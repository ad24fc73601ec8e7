// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/bubble_shape.h"

#include <QPainter>

#include <algorithm>

// Builds the bubble's outline from a rounded rectangle and an optional tail, then fills it over an
// optional shadow. The path builders are static and work in the bubble's own coordinates, with the
// origin at its top left; paint() takes the margins off the item's size and shifts the painter to
// match.
BubbleShape::BubbleShape(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BubbleShape::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT shapeChanged();
    update();
}

QPainterPath BubbleShape::roundedRect(const QRectF &box, double topLeft, double topRight, double bottomRight,
                                      double bottomLeft)
{
    // A radius can take at most half of either side, or the arcs would cross.
    const double most = std::min(box.width(), box.height()) / 2;
    // The box must not have a negative side, since std::clamp needs its lower bound no greater
    // than its upper; paint() returns early for empty sizes. In a 100 × 30 box a radius of 20
    // becomes 15.
    const auto fit = [most](double r) { return std::clamp(r, 0.0, most); };
    topLeft = fit(topLeft);
    topRight = fit(topRight);
    bottomRight = fit(bottomRight);
    bottomLeft = fit(bottomLeft);
    QPainterPath path;
    path.moveTo(box.left() + topLeft, box.top());
    path.lineTo(box.right() - topRight, box.top());
    // Each arc starts where the line before it ended and turns 90 degrees clockwise. With a radius
    // of 0 the two sides simply meet at the corner.
    if (topRight > 0)
        path.arcTo(QRectF(box.right() - 2 * topRight, box.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    if (bottomRight > 0)
        path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight,
                          2 * bottomRight), 0, -90);
    path.lineTo(box.left() + bottomLeft, box.bottom());
    if (bottomLeft > 0)
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(box.left(), box.top() + topLeft);
    if (topLeft > 0)
        path.arcTo(QRectF(box.left(), box.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath BubbleShape::tailPath(double w, double h, bool outgoing)
{
    QPainterPath path;
    if (outgoing) {
        // Starts 1 inside the bubble so that the tail overlaps the body and the two unite without
        // a gap. For 100 × 40 it runs from (99, 26) to the point at (108, 40) and back to (99,
        // 40).
        path.moveTo(w - 1, h - 14);
        path.quadTo(w, h - 2, w + 8, h);
        path.lineTo(w - 1, h);
    } else {
        path.moveTo(1, h - 14);
        path.quadTo(0, h - 2, -8, h);
        path.lineTo(1, h);
    }
    path.closeSubpath();
    return path;
}

void BubbleShape::paint(QPainter *painter)
{
    const double w = width() - leftMargin() - rightMargin();
    const double h = height() - topMargin() - bottomMargin();
    if (w <= 0 || h <= 0)
        return;
    QPainterPath shape = roundedRect(QRectF(0, 0, w, h), _topLeft, _topRight, _bottomRight, _bottomLeft);
    // United into one outline, so the translucent shadow neither doubles where the parts overlap
    // nor strokes a line between them.
    if (_tail)
        shape = shape.united(tailPath(w, h, _outgoing));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(leftMargin(), topMargin());
    painter->setPen(Qt::NoPen);
    if (_shadow) {
        // Black at alpha 22, one pixel down; a thin stroke of half that softens the edge like a
        // small blur would.
        painter->save();
        // The save and restore around this keep the offset and the shadow's pen from reaching the
        // body, which is drawn afterwards and covers all but the shadow's edge when its colour is
        // opaque.
        painter->translate(0, 1);
        painter->setPen(QPen(QColor(0, 0, 0, 11), 1.5));
        painter->setBrush(QColor(0, 0, 0, 22));
        painter->drawPath(shape);
        painter->restore();
    }
    painter->setBrush(_color);
    painter->drawPath(shape);
}
