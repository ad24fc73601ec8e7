// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/avatar_editor_mask.h"

#include <QPainter>
#include <QPainterPath>

// Lays a translucent dark layer with a round hole over the crop area and draws a thin light ring
// on the hole's edge. It accepts no mouse buttons, so presses reach the items beneath.
AvatarEditorMask::AvatarEditorMask(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
}

void AvatarEditorMask::paint(QPainter *painter)
{
    const QRectF bounds(0, 0, width(), height());
    const QRectF circle = bounds.adjusted(1, 1, -1, -1);
    QPainterPath outside;
    // A point in the circle lies within both shapes, an even count, so the fill leaves it clear.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(bounds);
    outside.addEllipse(circle);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outside, QColor(0, 0, 0, 140));
    QPen outline(QColor(255, 255, 255, int(0.7 * 255 + 0.5)));
    outline.setWidthF(1.5);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);
}
