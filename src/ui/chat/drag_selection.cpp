// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/drag_selection.h"

#include <QLineF>

#include <algorithm>

// Turns press, move and release into selection and scroll steps that the caller applies. A press
// stores the start, the anchor and the earlier selection, and moves are measured against these
// until release.
void DragSelection::press(QPointF position, const QString &anchorId, QSet<QString> base)
{
    _pressed = true;
    _start = position;
    _anchorId = anchorId;
    _base = std::move(base);
    _dragging = false;
}

DragSelection::Step DragSelection::move(QPointF position, const QString &idUnder, const Range &range,
                                        std::optional<ListFrame> frame)
{
    if (!armed())
        return {};
    if (!_dragging) {
        // A straight-line distance: 10 across and 9 down is about 13.5 and does nothing yet, 10
        // and 10 is about 14.1 and starts the drag.
        if (QLineF(_start, position).length() < threshold)
            return {};
        _dragging = true;
    }
    Step step;
    if (!idUnder.isEmpty()) {
        // Rebuilt from the base on each move, so messages drop out again when the pointer turns
        // back.
        QSet<QString> selection = _base;
        for (const QString &id : range(_anchorId, idUnder))
            selection.insert(id);
        step.selection = std::move(selection);
    }
    if (frame) {
        const double offset = edgeScroll(*frame);
        if (offset != frame->offset)
            step.offset = offset;
    }
    return step;
}

void DragSelection::release()
{
    _pressed = false;
    _anchorId.clear();
    _base.clear();
    _dragging = false;
}

double DragSelection::edgeScroll(const ListFrame &frame)
{
    double offset = frame.offset;
    if (frame.pointerY < edgeZone)
        offset += edgeStep;
    else if (frame.pointerY > frame.height - edgeZone)
        offset -= edgeStep;
    // The inner max keeps clamp's upper bound from falling below 0.
    return std::clamp(offset, 0.0, std::max(0.0, frame.maxExtent));
}
