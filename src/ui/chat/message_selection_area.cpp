// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/message_selection_area.h"

#include <QMouseEvent>

namespace {

// Reports a left-button mouse drag as pressed, moved and released while child items keep receiving
// their events. Events arrive through the child filter or through this item's own handlers; both
// feed _observe, where _held ties them into one press, its moves and one release. isRealMouse
// leaves out mouse events synthesized from touch and those of devices other than a mouse.
bool isRealMouse(const QMouseEvent *event)
{
    return event->source() == Qt::MouseEventNotSynthesized && event->device()
           && event->device()->type() == QInputDevice::DeviceType::Mouse;
}

} // namespace

MessageSelectionArea::MessageSelectionArea(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt does not call childMouseEventFilter.
    setFiltersChildMouseEvents(true);
    // Takes a press that nothing below wanted, so that its moves still arrive.
    setAcceptedMouseButtons(Qt::LeftButton);
}

bool MessageSelectionArea::_observe(QMouseEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // buttons() must be the left one alone, so a press with another button already down starts
        // nothing. While a drag is held, further presses leave it as it is.
        if (_held || !isRealMouse(event) || event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton)
            return _held;
        _held = true;
        _lastMoveTime = 0;
        Q_EMIT pressed(mapFromScene(event->scenePosition()));
        return true;
    case QEvent::MouseMove: {
        if (!_held)
            return false;
        // Scene coordinates, because a filtered event's local position belongs to the child.
        const QPointF position = mapFromScene(event->scenePosition());
        if (event->timestamp() == _lastMoveTime && position == _lastMovePosition)
            return true;
        _lastMoveTime = event->timestamp();
        _lastMovePosition = position;
        Q_EMIT moved(position);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // On a release, buttons() holds what is still down: letting go of the right button does
        // not end a left drag.
        if (_held && !(event->buttons() & Qt::LeftButton))
            _end();
        return true;
    default:
        return false;
    }
}

void MessageSelectionArea::_end()
{
    // Release and ungrab can both arrive for one drag; the second finds _held false and emits
    // nothing.
    if (!_held)
        return;
    _held = false;
    Q_EMIT released();
}

bool MessageSelectionArea::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    Q_UNUSED(item);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)
        _observe(static_cast<QMouseEvent *>(event));
    // Only watching: the bubbles and the list still get everything.
    return false;
}

void MessageSelectionArea::mousePressEvent(QMouseEvent *event)
{
    if (!isRealMouse(event) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _observe(event);
    event->accept();
}

void MessageSelectionArea::mouseMoveEvent(QMouseEvent *event)
{
    _observe(event);
}

void MessageSelectionArea::mouseReleaseEvent(QMouseEvent *event)
{
    _observe(event);
    _end();
}

void MessageSelectionArea::mouseUngrabEvent()
{
    // The grab can be lost without a release, which would otherwise leave _held set.
    _end();
}
