// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A dashed rounded frame around the drop target: 2.5 px dashes of 9 with gaps of 7, inset 2 px
// from the item's edges, corners of 16. Painted in C++ because Qt Quick Shapes has no rounded
// rectangle and the software scene graph draws no shader effects.
class DashBorder : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr qreal strokeWidth = 2.5;
    static constexpr qreal dashLength = 9.0;
    static constexpr qreal gapLength = 7.0;
    static constexpr qreal inset = 2.0;
    static constexpr qreal cornerRadius = 16.0;

    explicit DashBorder(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();

private:
    QColor _color = Qt::black;
};
