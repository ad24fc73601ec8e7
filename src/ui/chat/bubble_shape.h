// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The painted body of a message bubble: per-corner radii, the tail of a run's last bubble and
// the light theme's soft shadow. QPainter, because the software scene graph draws neither shader
// effects nor per-corner rectangles. The item reaches beyond the bubble by its four margins, for
// the tail, the shadow and the antialiased edges; place it with negative anchor margins. Every
// pixel of the picture is drawn in every frame, so it reaches no further than that.
class BubbleShape : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(double topLeft MEMBER _topLeft WRITE setTopLeft NOTIFY shapeChanged)
    Q_PROPERTY(double topRight MEMBER _topRight WRITE setTopRight NOTIFY shapeChanged)
    Q_PROPERTY(double bottomRight MEMBER _bottomRight WRITE setBottomRight NOTIFY shapeChanged)
    Q_PROPERTY(double bottomLeft MEMBER _bottomLeft WRITE setBottomLeft NOTIFY shapeChanged)
    Q_PROPERTY(bool tail MEMBER _tail WRITE setTail NOTIFY shapeChanged)
    Q_PROPERTY(bool outgoing MEMBER _outgoing WRITE setOutgoing NOTIFY shapeChanged)
    Q_PROPERTY(bool shadow MEMBER _shadow WRITE setShadow NOTIFY shapeChanged)
    Q_PROPERTY(double leftMargin READ leftMargin NOTIFY shapeChanged)
    Q_PROPERTY(double rightMargin READ rightMargin NOTIFY shapeChanged)
    Q_PROPERTY(double topMargin READ topMargin CONSTANT)
    Q_PROPERTY(double bottomMargin READ bottomMargin CONSTANT)

public:
    explicit BubbleShape(QQuickItem *parent = nullptr);

    // The tail's point is 8 beyond the side; the shadow lies 1 below with a soft edge.
    static constexpr double tailReach = 10;
    static constexpr double edgeReach = 2;
    static constexpr double shadowReach = 3;
    double leftMargin() const { return _tail && !_outgoing ? tailReach : edgeReach; }
    double rightMargin() const { return _tail && _outgoing ? tailReach : edgeReach; }
    static double topMargin() { return edgeReach; }
    static double bottomMargin() { return shadowReach; }

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    void setTopLeft(double r) { change(_topLeft, r); }
    void setTopRight(double r) { change(_topRight, r); }
    void setBottomRight(double r) { change(_bottomRight, r); }
    void setBottomLeft(double r) { change(_bottomLeft, r); }
    void setTail(bool on) { change(_tail, on); }
    void setOutgoing(bool on) { change(_outgoing, on); }
    void setShadow(bool on) { change(_shadow, on); }

    void paint(QPainter *painter) override;

    // A rectangle with its own radius per corner (0 = square), clockwise from the top left.
    static QPainterPath roundedRect(const QRectF &box, double topLeft, double topRight, double bottomRight,
                                    double bottomLeft);
    // The tail of a bubble of size w × h at the origin; its point is 8 beyond the side.
    static QPainterPath tailPath(double w, double h, bool outgoing);

Q_SIGNALS:
    void shapeChanged();

private:
    template<typename T>
    void change(T &field, T value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT shapeChanged();
        update();
    }

    QColor _color;
    double _topLeft = 0, _topRight = 0, _bottomRight = 0, _bottomLeft = 0;
    bool _tail = false;
    bool _outgoing = false;
    bool _shadow = false;
};
