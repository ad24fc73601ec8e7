// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/theme/srgb.h"

#include <QRgb>

// The CAM16 colour appearance model (Li et al., 2017) under one fixed viewing condition: sRGB's
// D65 white, an adapting field of 200/π · Y(L* 50) cd/m², a mid-grey background (L* 50) and an
// average surround. Hue and chroma come from here; tone is plain L*.
struct Cam16
{
    double hue = 0;    // degrees, 0..360
    double chroma = 0;
    double j = 0;      // lightness

    static Cam16 fromXyz(const srgb::Vec3 &xyz);
    static Cam16 of(QRgb colour);
    // The XYZ of lightness j, chroma and hue; outside the sRGB gamut as often as not.
    static srgb::Vec3 xyzOf(double j, double chroma, double hue);
};
