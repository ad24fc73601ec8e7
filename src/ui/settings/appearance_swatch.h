// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A rounded box filled with a diagonal gradient (top left to bottom right) of its colours; one
// colour fills it flat. Painted, because Qt Quick's gradients run only along one axis and the
// software renderer draws no shader.
class AppearanceSwatch : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit AppearanceSwatch(QQuickItem *parent = nullptr);

    QVariantList colors() const { return _colors; }
    void setColors(const QVariantList &colors);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorsChanged();
    void radiusChanged();

private:
    QVariantList _colors;
    qreal _radius = 0;
};
