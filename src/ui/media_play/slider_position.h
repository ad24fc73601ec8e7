// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <optional>

// A player's slider: the drag while the user drags, else position over duration in whole
// milliseconds, within 0..1, and 0 while the duration is unknown.
inline double sliderPosition(std::optional<double> drag, qint64 position, qint64 duration)
{
    if (drag)
        return *drag;
    if (duration <= 0)
        return 0;
    return std::clamp(static_cast<double>(position) / static_cast<double>(duration), 0.0, 1.0);
}

// Where a slider released at value (0..1) points, in milliseconds.
inline qint64 seekTarget(double value, qint64 duration)
{
    return std::llround(std::clamp(value, 0.0, 1.0) * static_cast<double>(std::max<qint64>(0, duration)));
}
