// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRgb>

// Hue and chroma of CAM16 with tone = CIE L*: a colour space where tone alone sets contrast, so a
// palette of tones of one hue and chroma gives predictable pairs of colours.
struct Hct
{
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct of(QRgb colour);
    // The sRGB colour of exactly this hue and tone with the chroma asked for, or the highest
    // chroma sRGB holds there when it cannot show that much. Opaque.
    static QRgb solve(double hue, double chroma, double tone);
};
