// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/hct.h"

#include "ui/theme/cam16.h"
#include "ui/theme/srgb.h"

#include <cmath>
#include <optional>

namespace {

// Halving steps: far below one 8-bit level for both searches.
constexpr int lightnessSteps = 48;
constexpr int chromaSteps = 24;
// Linear channels are on 0..100; this slack is well under half an 8-bit step at either end.
constexpr double gamutSlack = 1e-3;

bool inGamut(const srgb::Vec3 &linear)
{
    for (double v : linear)
        if (!(v >= -gamutSlack && v <= 100.0 + gamutSlack))
            return false;
    return true;
}

// The linear RGB of hue and chroma whose luminance is targetY, when sRGB holds it. For a fixed hue
// and chroma the luminance grows with CAM16 lightness, so the lightness is found by halving.
std::optional<srgb::Vec3> atLuminance(double hue, double chroma, double targetY)
{
    double low = 0.0, high = 200.0;
    for (int i = 0; i < lightnessSteps; ++i) {
        const double mid = (low + high) / 2.0;
        const double y = Cam16::xyzOf(mid, chroma, hue)[1];
        if (std::isnan(y) || y > targetY)
            high = mid;
        else
            low = mid;
    }
    const srgb::Vec3 linear = srgb::linearRgbFromXyz(Cam16::xyzOf((low + high) / 2.0, chroma, hue));
    if (!inGamut(linear))
        return std::nullopt;
    return linear;
}

} // namespace

Hct Hct::of(QRgb colour)
{
    const Cam16 cam = Cam16::of(colour);
    return Hct{.hue = cam.hue, .chroma = cam.chroma, .tone = srgb::lstarOf(colour)};
}

QRgb Hct::solve(double hue, double chroma, double tone)
{
    if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999)
        return srgb::greyOfLstar(tone);
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360.0;
    const double targetY = srgb::yFromLstar(tone);
    if (const auto exact = atLuminance(hue, chroma, targetY))
        return srgb::fromLinearRgb(*exact);

    // Within one hue and tone the colours sRGB holds run from grey out to one edge, so the
    // largest chroma that fits is found by halving as well.
    double fits = 0.0, tooMuch = chroma;
    srgb::Vec3 best{targetY, targetY, targetY};
    for (int i = 0; i < chromaSteps; ++i) {
        const double mid = (fits + tooMuch) / 2.0;
        if (const auto linear = atLuminance(hue, mid, targetY)) {
            fits = mid;
            best = *linear;
        } else {
            tooMuch = mid;
        }
    }
    return srgb::fromLinearRgb(best);
}
