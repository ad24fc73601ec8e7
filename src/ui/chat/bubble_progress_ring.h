// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A download's ring: the share received as an arc, or a quarter arc (turned by the view) while
// the size is unknown. Painted, so the software scene graph draws it.
class BubbleProgressRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed) // 0..1, below 0 unknown
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double stroke READ stroke WRITE setStroke NOTIFY changed)

public:
    explicit BubbleProgressRing(QQuickItem *parent = nullptr);

    double value() const { return _value; }
    void setValue(double value);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    double stroke() const { return _stroke; }
    void setStroke(double stroke);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    double _value = -1;
    QColor _color = Qt::white;
    double _stroke = 3;
};
