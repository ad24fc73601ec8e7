// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/srgb.h"

#include <algorithm>
#include <cmath>

namespace srgb {
namespace {

// IEC 61966-2-1 primaries with the D65 white above.
constexpr double toXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// The inverse of toXyz, so linearRgbFromXyz undoes xyzFromLinearRgb up to rounding; change one
// matrix only together with the other.
constexpr double fromXyz[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};

// CIE's exact constants for the L* curve: (6/29)^3 and (29/3)^3.
constexpr double epsilon = 216.0 / 24389.0;
// Kappa times epsilon is 8, the L* at which the straight and the cube-root parts of the curve
// meet.
constexpr double kappa = 24389.0 / 27.0;

Vec3 multiply(const double (&m)[3][3], const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

} // namespace

double linearized(int channel)
{
    // Dark channels take the straight part of the curve: 10 gives v = 0.0392 and is divided, 11
    // gives 0.0431 and takes the power.
    const double v = channel / 255.0;
    return 100.0 * (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

int delinearized(double linear)
{
    // Clamped before encoding, so a colour outside the sRGB gamut ends at 0 or 255 in that
    // channel; 21.586 encodes back to 128.
    const double v = std::clamp(linear / 100.0, 0.0, 1.0);
    const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(encoded * 255.0)), 0, 255);
}

Vec3 linearRgbOf(QRgb colour)
{
    return {linearized(qRed(colour)), linearized(qGreen(colour)), linearized(qBlue(colour))};
}

QRgb fromLinearRgb(const Vec3 &linear)
{
    return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

Vec3 xyzFromLinearRgb(const Vec3 &linear)
{
    return multiply(toXyz, linear);
}

Vec3 linearRgbFromXyz(const Vec3 &xyz)
{
    return multiply(fromXyz, xyz);
}

double lstarFromY(double y)
{
    const double t = y / 100.0;
    const double f = t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

double yFromLstar(double lstar)
{
    const double f = (lstar + 16.0) / 116.0;
    const double cube = f * f * f;
    // Tests the cube against the same epsilon as lstarFromY, so the two stay inverses. L* 50 gives
    // f = 0.569 and Y = 18.42; L* 4 takes the straight part and gives 0.443.
    return 100.0 * (cube > epsilon ? cube : (116.0 * f - 16.0) / kappa);
}

double lstarOf(QRgb colour)
{
    return lstarFromY(xyzFromLinearRgb(linearRgbOf(colour))[1]);
}

QRgb greyOfLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    // The luminance row of toXyz sums to 1, so equal channels of y have luminance y. L* 50 becomes
    // 119 in each channel.
    return fromLinearRgb({y, y, y});
}

} // namespace srgb
