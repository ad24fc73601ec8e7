// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chat/bubble_frame.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace bubble_frame {

// Works out bubble widths, corner radii and swipe steps purely from the arguments, and repacks the
// structs as maps that QML reads by key. Nothing is remembered between calls, so the caller keeps
// the drag and the armed flag and hands both back with the next movement.
double maxWidth(double windowWidth)
{
    // A 700-wide window wants 560 and is cut to 520; a 240-wide one wants 192 and is raised to
    // 200.
    const double wanted = windowWidth >= 760 ? 480 : 0.8 * windowWidth;
    return std::clamp(wanted, 200.0, 520.0);
}

double imageBubbleWidth(double maxWidth)
{
    return std::clamp(maxWidth, 200.0, 320.0);
}

Corners corners(double radius, bool drawnAsOwn, bool firstInRun, bool lastInRun)
{
    const double large = radius;
    const double small = radius < 8 ? radius : 6;
    if (drawnAsOwn)
        return {.topLeft = large, .topRight = firstInRun ? large : small,
                .bottomRight = lastInRun ? 0 : small, .bottomLeft = large};
    return {.topLeft = firstInRun ? large : small, .topRight = large, .bottomRight = large,
            .bottomLeft = lastInRun ? 0 : small};
}

SwipeStep dragBy(Swipe swipe, double dx)
{
    SwipeStep step;
    step.swipe.drag = std::clamp(swipe.drag + dx, -swipeLimit, 0.0);
    step.swipe.armed = std::abs(step.swipe.drag) >= swipeArm;
    // Pulses only on the step that crosses the threshold: from -50, a dx of -10 gives -60 and a
    // pulse, a further -10 none. Dragging back above -56 disarms, so crossing again pulses again.
    step.pulse = step.swipe.armed && !swipe.armed;
    return step;
}

} // namespace bubble_frame

QVariantMap BubbleFrame::corners(double radius, bool drawnAsOwn, bool firstInRun, bool lastInRun) const
{
    const auto c = bubble_frame::corners(radius, drawnAsOwn, firstInRun, lastInRun);
    return {{QStringLiteral("topLeft"), c.topLeft}, {QStringLiteral("topRight"), c.topRight},
            {QStringLiteral("bottomRight"), c.bottomRight}, {QStringLiteral("bottomLeft"), c.bottomLeft}};
}

QVariantMap BubbleFrame::dragBy(double drag, bool armed, double dx) const
{
    const auto step = bubble_frame::dragBy({drag, armed}, dx);
    return {{QStringLiteral("drag"), step.swipe.drag}, {QStringLiteral("armed"), step.swipe.armed},
            {QStringLiteral("pulse"), step.pulse}};
}
