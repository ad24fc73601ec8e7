// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/appearance_swatch.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// Paints a rounded rectangle with a gradient across its colours. The setters store a new value,
// signal it and schedule a repaint; paint then builds the gradient from the current colours and
// size.
AppearanceSwatch::AppearanceSwatch(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AppearanceSwatch::setColors(const QVariantList &colors)
{
    if (_colors == colors)
        return;
    _colors = colors;
    Q_EMIT colorsChanged();
    update();
}

void AppearanceSwatch::setRadius(qreal radius)
{
    if (qFuzzyCompare(_radius, radius))
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void AppearanceSwatch::paint(QPainter *painter)
{
    // Without colours nothing is drawn, and the code below can rely on a first colour.
    if (_colors.isEmpty())
        return;
    QList<QColor> stops;
    for (const QVariant &c : _colors)
        stops.append(c.value<QColor>());
    // Fewer than two colours: the first one twice.
    if (stops.size() < 2)
        stops.append(stops.first());
    QLinearGradient gradient(0, 0, width(), height());
    // Spreads the colours evenly: three land at 0, 0.5 and 1. Having at least two stops keeps the
    // divisor above zero.
    for (int i = 0; i < stops.size(); ++i)
        gradient.setColorAt(double(i) / (stops.size() - 1), stops[i]);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), height()), _radius, _radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, gradient);
}
