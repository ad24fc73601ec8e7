// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/tonal_palette.h"

#include "ui/theme/hct.h"

// Solves for the colour anew on each call; nothing is cached.
QRgb TonalPalette::tone(double t) const
{
    return Hct::solve(hue, chroma, t);
}
