// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QMouseEvent;

// Watches the mouse over the message list without taking it from the bubbles: a press with the
// primary button alone, the moves while it is held, and its end. The view holds the list still
// when told of the press, so a mouse drag selects instead of flicking; touch still flicks, and
// the wheel still scrolls. Positions are in this item's coordinates.
class MessageSelectionArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MessageSelectionArea(QQuickItem *parent = nullptr);

Q_SIGNALS:
    void pressed(QPointF position);
    void moved(QPointF position);
    void released();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    // True when the event was this area's to see.
    bool _observe(QMouseEvent *event);
    void _end();

    bool _held = false;
    // A move reaches the area once for each of its receivers: one step per move.
    quint64 _lastMoveTime = 0;
    QPointF _lastMovePosition;
};
