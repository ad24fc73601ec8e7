// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/bubble_progress_ring.h"

#include <QPainter>

#include <algorithm>

// Paints a ring segment whose length follows a value from 0 to 1, or a fixed quarter when the
// value is negative. Each setter that changes something emits the shared signal and schedules a
// repaint.
BubbleProgressRing::BubbleProgressRing(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BubbleProgressRing::setValue(double value)
{
    if (value == _value)
        return;
    _value = value;
    Q_EMIT changed();
    update();
}

void BubbleProgressRing::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT changed();
    update();
}

void BubbleProgressRing::setStroke(double stroke)
{
    if (stroke == _stroke)
        return;
    _stroke = stroke;
    Q_EMIT changed();
    update();
}

void BubbleProgressRing::paint(QPainter *painter)
{
    // The pen is centred on the arc, so half its width would fall outside the item without this
    // inset.
    const double inset = _stroke / 2;
    const QRectF ring = boundingRect().adjusted(inset, inset, -inset, -inset);
    if (ring.width() <= 0 || ring.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Angles in sixteenths of a degree, from twelve o'clock, clockwise.
    const int span = _value < 0 ? 90 * 16 : int(std::clamp(_value, 0.0, 1.0) * 360 * 16);
    // At least one degree is drawn, so a value of 0 still shows a dot; 0.25 gives 1440, a quarter
    // turn. The minus sign makes it clockwise.
    painter->drawArc(ring, 90 * 16, -std::max(span, 16));
}
