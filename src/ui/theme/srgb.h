// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRgb>

#include <array>

// sRGB, CIE XYZ (D65, Y of white = 100) and CIE L*, the spaces the tonal colour maths works in.
namespace srgb {

using Vec3 = std::array<double, 3>;

// One 8-bit channel to linear light on 0..100, and back (rounded and clamped).
double linearized(int channel);
int delinearized(double linear);

Vec3 linearRgbOf(QRgb colour);
// Opaque; channels outside 0..100 are clamped.
QRgb fromLinearRgb(const Vec3 &linear);

Vec3 xyzFromLinearRgb(const Vec3 &linear);
Vec3 linearRgbFromXyz(const Vec3 &xyz);

// CIE L* of a relative luminance Y (0..100), and back.
double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarOf(QRgb colour);
// The neutral grey of that L*.
QRgb greyOfLstar(double lstar);

// The D65 white point the luminance is relative to.
inline constexpr Vec3 whitePointD65{95.047, 100.0, 108.883};

} // namespace srgb
