// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using srgb::Vec3;

// CAT16: XYZ to the sharpened cone space in which the adaptation happens.
constexpr double cat16[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};

// Converts colours between XYZ and the hue, chroma and lightness of CAM16, for one fixed viewing
// condition. `Cam16::of` turns an sRGB colour into XYZ and passes it to `fromXyz`; `xyzOf` undoes
// the same steps in reverse order. Both read the constants in `Conditions`, which are built on
// first use and not changed after. A change to a formula in one direction needs its counterpart in
// the other, or a round trip no longer returns the same colour.
Vec3 multiply(const double (&m)[3][3], const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

struct Inverse3
{
    double m[3][3];
};

// Inverts by cofactors, which needs a determinant other than zero. Working from `cat16` itself
// keeps the two directions matched when a coefficient changes.
Inverse3 inverted(const double (&a)[3][3])
{
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
                       - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
                       + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    Inverse3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of a[j][i], divided by the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            // The wrapped indices already carry the cofactor's sign, so no alternating factor is
            // needed: for i = 0, j = 1 this is a[2][1]·a[0][2] − a[2][2]·a[0][1].
            r.m[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
        }
    return r;
}

double signOf(double v)
{
    return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}

// Everything that depends only on the viewing condition, worked out once.
struct Conditions
{
    Inverse3 fromCat16;
    Vec3 adaptation; // per-channel degree-of-adaptation factors D·Yw/RGBw + 1 − D
    double fl;       // luminance-level adaptation factor F_L
    double n, z, nbb, ncb, c, nc;
    double achromaticWhite; // A_w

    // The order of the steps counts: `nbb` and `z` need `n`, and the white response at the end
    // needs `adaptation`, `fl` and `nbb`.
    Conditions() : fromCat16(inverted(cat16))
    {
        const Vec3 white = srgb::whitePointD65;
        const double adaptingLuminance = 200.0 / std::numbers::pi * srgb::yFromLstar(50.0) / 100.0;
        const double backgroundY = srgb::yFromLstar(50.0);
        const double surround = 2.0; // average: F = 1.0, c = 0.69, N_c = 1.0

        const Vec3 rgbW = multiply(cat16, white);
        const double f = 0.8 + surround / 10.0;
        // With a surround of 2.0, f is 1.0 and the first branch gives 0.59 + 0.10 · 0.1 · 10 =
        // 0.69. A surround below 1 would take the second.
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * (f - 0.9) * 10.0 : 0.525 + (0.59 - 0.525) * (f - 0.8) * 10.0;
        nc = f;
        // At d = 1 the white's channels are scaled fully to its Y; at d = 0 every factor is 1 and
        // no adaptation takes place.
        const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
        for (int i = 0; i < 3; ++i)
            adaptation[i] = d * (white[1] / rgbW[i]) + 1.0 - d;

        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        fl = k4 * adaptingLuminance + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * adaptingLuminance);
        n = backgroundY / white[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;

        Vec3 responseW;
        for (int i = 0; i < 3; ++i) {
            const double p = std::pow(fl * adaptation[i] * rgbW[i] / 100.0, 0.42);
            responseW[i] = 400.0 * p / (p + 27.13);
        }
        // The same weights and compression as in `fromXyz`, so the white point itself comes out
        // with j = 100.
        achromaticWhite = (2.0 * responseW[0] + responseW[1] + 0.05 * responseW[2]) * nbb;
    }

    // The eccentricity factor e_t of a hue in radians.
    static double eccentricity(double hueRadians) { return 0.25 * (std::cos(hueRadians + 2.0) + 3.8); }
    double chromaBase() const { return std::pow(1.64 - std::pow(0.29, n), 0.73); }
};

const Conditions &conditions()
{
    // Built at the first call, and only once even if several threads arrive together.
    static const Conditions instance;
    return instance;
}

} // namespace

Cam16 Cam16::fromXyz(const Vec3 &xyz)
{
    const Conditions &vc = conditions();
    const Vec3 cone = multiply(cat16, xyz);
    Vec3 response;
    for (int i = 0; i < 3; ++i) {
        const double adapted = vc.adaptation[i] * cone[i];
        // A cone value can be negative, and a fractional power of a negative number is NaN. The
        // power therefore takes the magnitude, and the next line puts the sign back.
        const double p = std::pow(vc.fl * std::abs(adapted) / 100.0, 0.42);
        response[i] = signOf(adapted) * 400.0 * p / (p + 27.13);
    }
    // Three equal responses cancel in both differences: 11 − 12 + 1 = 0 and 1 + 1 − 2 = 0. Such a
    // colour has no chroma.
    const double a = (11.0 * response[0] - 12.0 * response[1] + response[2]) / 11.0;
    const double b = (response[0] + response[1] - 2.0 * response[2]) / 9.0;
    const double u = (20.0 * response[0] + 20.0 * response[1] + 21.0 * response[2]) / 20.0;
    const double p2 = (40.0 * response[0] + 20.0 * response[1] + response[2]) / 20.0;

    // `atan2` gives −180° to 180°, so −90° becomes 270°. A tiny negative angle can round to 360
    // when shifted, which the second test turns into 0.
    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    if (hue >= 360.0)
        hue -= 360.0;

    const double achromatic = p2 * vc.nbb;
    const double j = 100.0 * std::pow(std::max(0.0, achromatic / vc.achromaticWhite), vc.c * vc.z);
    // The eccentricity uses the hue shifted past 20.14° so that the curve is continuous.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double p1 = 50000.0 / 13.0 * Conditions::eccentricity(huePrime * std::numbers::pi / 180.0) * vc.nc * vc.ncb;
    // The added 0.305 keeps the divisor above zero for black, where all responses are 0; t, chroma
    // and j are then 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * vc.chromaBase();
    return Cam16{.hue = hue, .chroma = alpha * std::sqrt(j / 100.0), .j = j};
}

Cam16 Cam16::of(QRgb colour)
{
    return fromXyz(srgb::xyzFromLinearRgb(srgb::linearRgbOf(colour)));
}

Vec3 Cam16::xyzOf(double j, double chroma, double hue)
{
    const Conditions &vc = conditions();
    // Black would divide by zero, so it gets alpha 0. Then t and gamma are 0 too, and the hue has
    // no effect.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / vc.chromaBase(), 1.0 / 0.9);
    const double h = hue * std::numbers::pi / 180.0;
    const double achromatic = vc.achromaticWhite * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = Conditions::eccentricity(h) * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = achromatic / vc.nbb;
    // Solves the forward formula for t for the length of (a, b), whose direction the hue already
    // gives.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * std::cos(h) + 108.0 * t * std::sin(h));
    const double a = gamma * std::cos(h);
    const double b = gamma * std::sin(h);
    // Solves the three sums of `fromXyz` for the responses. With a = b = 0 each is 460/1403 of p2,
    // matching the forward 61/20.
    const Vec3 response{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 cone;
    for (int i = 0; i < 3; ++i) {
        const double magnitude = std::abs(response[i]);
        // Undoes 400·p / (p + 27.13): a magnitude of 200 gives p = 27.13. Above 400 the quotient
        // turns negative, and the clamp keeps the power below from yielding NaN.
        const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
        cone[i] = signOf(response[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.adaptation[i];
    }
    // The result is not limited to sRGB: a high chroma can give an XYZ that no sRGB colour has.
    return multiply(vc.fromCat16.m, cone);
}
