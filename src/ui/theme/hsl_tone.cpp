// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/hsl_tone.h"

#include <algorithm>

// Rebuilds a colour from its HSL parts; without a given saturation the colour's own is used, and a
// grey stays grey.
QColor hslTone(const QColor &colour, double lightness, std::optional<double> saturation)
{
    float h = 0, s = 0, l = 0, a = 0;
    colour.toHsl().getHslF(&h, &s, &l, &a);
    const double newSaturation = std::clamp(saturation.value_or(s), 0.0, 1.0);
    return QColor::fromHslF(h, float(newSaturation), float(std::clamp(lightness, 0.0, 1.0)), a);
}
