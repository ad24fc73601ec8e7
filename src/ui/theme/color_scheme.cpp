// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/color_scheme.h"

#include "ui/theme/hct.h"
#include "ui/theme/tonal_palette.h"

namespace {

// Palette chromas of the tonal-spot variant: a calm primary whatever the seed's own chroma,
// near-grey neutrals tinted by the seed's hue, and the fixed red of error states.
constexpr double primaryChroma = 36.0;
// The secondary palette shares the seed's hue with the primary one and differs from it in chroma
// alone.
constexpr double secondaryChroma = 16.0;
constexpr double neutralChroma = 6.0;
constexpr double neutralVariantChroma = 8.0;
constexpr double errorHue = 25.0;
constexpr double errorChroma = 84.0;

// A role's tone in the light and in the dark scheme.
struct Tones
{
    double light, dark;
    double of(Brightness b) const { return b == Brightness::dark ? dark : light; }
};

// Each role and its "on" partner stay far apart in tone: 40 against 100 in light and 80 against 20
// in dark, 60 either way. The containers differ by 80 in light and 60 in dark.
constexpr Tones accentRole{40, 80}, onAccentRole{100, 20}, containerRole{90, 30}, onContainerRole{10, 90};

QColor at(const TonalPalette &palette, Tones tones, Brightness b)
{
    return QColor::fromRgb(palette.tone(tones.of(b)));
}

} // namespace

ColorScheme ColorScheme::tonalSpot(QRgb seed, Brightness b, QRgb tertiaryColour)
{
    // Just the hue of the seed is used below. Two seeds of equal hue give the same scheme if the
    // tertiary colour is the same too.
    const Hct source = Hct::of(seed);
    const Hct tertiarySource = Hct::of(tertiaryColour);
    const TonalPalette primaryPalette{source.hue, primaryChroma};
    const TonalPalette secondaryPalette{source.hue, secondaryChroma};
    // Unlike the seed, the tertiary colour passes on its chroma as well as its hue.
    const TonalPalette tertiaryPalette{tertiarySource.hue, tertiarySource.chroma};
    const TonalPalette neutral{source.hue, neutralChroma};
    const TonalPalette neutralVariant{source.hue, neutralVariantChroma};
    const TonalPalette errorPalette{errorHue, errorChroma};

    ColorScheme s;
    s.primary = at(primaryPalette, accentRole, b);
    s.onPrimary = at(primaryPalette, onAccentRole, b);
    s.primaryContainer = at(primaryPalette, containerRole, b);
    s.onPrimaryContainer = at(primaryPalette, onContainerRole, b);
    // The reverse of accentRole's 40 and 80: the primary tone of the opposite brightness, for use
    // on inverseSurface.
    s.inversePrimary = at(primaryPalette, {80, 40}, b);
    // A copy, so primary must be set before this.
    s.surfaceTint = s.primary;

    s.secondary = at(secondaryPalette, accentRole, b);
    s.onSecondary = at(secondaryPalette, onAccentRole, b);
    s.secondaryContainer = at(secondaryPalette, containerRole, b);
    s.onSecondaryContainer = at(secondaryPalette, onContainerRole, b);

    // Taken as given in both brightnesses instead of from tone 40 or 80. Its contrast with
    // onTertiary, at tone 100 or 20, therefore depends on the colour passed in.
    s.tertiary = QColor::fromRgb(tertiaryColour);
    s.onTertiary = at(tertiaryPalette, onAccentRole, b);
    s.tertiaryContainer = at(tertiaryPalette, containerRole, b);
    s.onTertiaryContainer = at(tertiaryPalette, onContainerRole, b);

    s.error = at(errorPalette, accentRole, b);
    s.onError = at(errorPalette, onAccentRole, b);
    s.errorContainer = at(errorPalette, containerRole, b);
    s.onErrorContainer = at(errorPalette, onContainerRole, b);

    s.surface = at(neutral, {98, 6}, b);
    s.onSurface = at(neutral, {10, 90}, b);
    s.surfaceDim = at(neutral, {87, 6}, b);
    s.surfaceBright = at(neutral, {98, 24}, b);
    // From lowest to highest the containers darken in light, 100 down to 90, and lighten in dark,
    // 4 up to 22.
    s.surfaceContainerLowest = at(neutral, {100, 4}, b);
    s.surfaceContainerLow = at(neutral, {96, 10}, b);
    s.surfaceContainer = at(neutral, {94, 12}, b);
    s.surfaceContainerHigh = at(neutral, {92, 17}, b);
    s.surfaceContainerHighest = at(neutral, {90, 22}, b);
    s.inverseSurface = at(neutral, {20, 90}, b);
    s.inverseOnSurface = at(neutral, {95, 20}, b);
    s.shadow = at(neutral, {0, 0}, b);
    s.scrim = s.shadow;

    s.onSurfaceVariant = at(neutralVariant, {30, 80}, b);
    // Outline stands out more than outlineVariant: against the surface tones 98 and 6 it is 48 and
    // 54 away, the variant 18 and 24.
    s.outline = at(neutralVariant, {50, 60}, b);
    s.outlineVariant = at(neutralVariant, {80, 30}, b);
    return s;
}
