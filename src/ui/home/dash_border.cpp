// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/home/dash_border.h"

#include <QPainter>
#include <QPen>

DashBorder::DashBorder(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DashBorder::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

void DashBorder::paint(QPainter *painter)
{
    const QRectF frame = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    QPen pen(_color, strokeWidth);
    // QPen counts dash lengths in multiples of the line width.
    pen.setDashPattern({dashLength / strokeWidth, gapLength / strokeWidth});
    pen.setCapStyle(Qt::FlatCap);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(frame, cornerRadius, cornerRadius);
}
