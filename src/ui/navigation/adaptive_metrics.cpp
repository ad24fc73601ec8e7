// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/navigation/adaptive_metrics.h"

#include <algorithm>

// Sizes a dialog from its window: 700 high gives 620, 1000 gives 860.
double AdaptiveMetrics::dialogHeight(double windowHeight)
{
    return std::clamp(windowHeight - 2 * verticalMargin(), 360.0, 860.0);
}
