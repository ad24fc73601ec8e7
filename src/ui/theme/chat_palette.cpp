// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/chat_palette.h"

#include "ui/theme/hsl_tone.h"
#include "ui/theme/wallpaper_presets.h"

namespace {

// Builds a chat palette in two passes over a built-in one: the accent's tones first, if it is not
// the default, then the wallpaper, chip colour and radius. Both passes use copyWith, so whatever
// they leave out, such as bubbleIn and the text colours, stays as built in under any accent.
ChatColors retoned(const ChatColors &base, Brightness brightness, const QColor &accent)
{
    // Saturations are scaled by the accent's own, so a grey accent gives grey bars and bubbles. At
    // 0.8 the dark bar gets 0.35 * 0.8 = 0.28. Calls without a third argument keep the accent's
    // saturation.
    const double sat = accent.toHsl().hslSaturationF();
    if (brightness == Brightness::dark)
        return base.copyWith({
            .bar = hslTone(accent, 0.17, 0.35 * sat),
            .onBarMuted = hslTone(accent, 0.62, 0.3 * sat),
            .bubbleOut = hslTone(accent, 0.3, 0.5 * sat),
            .metaOut = hslTone(accent, 0.72, 0.6 * sat),
            .readTick = hslTone(accent, 0.68),
            .linkOut = hslTone(accent, 0.8),
            .linkIn = hslTone(accent, 0.7),
            .badge = hslTone(accent, 0.5),
            .online = hslTone(accent, 0.66),
        });
    return base.copyWith({
        .bar = hslTone(accent, 0.47, 0.55 * sat),
        .onBarMuted = hslTone(accent, 0.88, 0.3 * sat),
        .bubbleOut = hslTone(accent, 0.92, 0.75 * sat),
        .metaOut = hslTone(accent, 0.42),
        .readTick = hslTone(accent, 0.45),
        .linkOut = hslTone(accent, 0.36),
        .linkIn = hslTone(accent, 0.42),
        .badge = accent,
        .online = hslTone(accent, 0.45),
    });
}

QList<QColor> coloursOf(const std::array<QRgb, 3> &gradient)
{
    return {QColor::fromRgba(gradient[0]), QColor::fromRgba(gradient[1]), QColor::fromRgba(gradient[2])};
}

} // namespace

ChatColors chatColorsFor(Brightness brightness, const Appearance &appearance)
{
    const bool dark = brightness == Brightness::dark;
    ChatColors palette = dark ? ChatColors::builtInDark() : ChatColors::builtInLight();
    // Alpha counts: an accent that differs only there is still another accent.
    if (appearance.accent != Appearance::defaultAccent)
        palette = retoned(palette, brightness, QColor::fromRgba(appearance.accent));

    const WallpaperPreset &preset = wallpaperPresetOrDoodle(appearance.wallpaper);
    // An empty path names no file either.
    const bool hasCustomFile = appearance.wallpaper == u"custom" && appearance.wallpaperFile
                               && !appearance.wallpaperFile->isEmpty();
    // The chip colour, the pattern, the file and the clear flag below all follow from this one
    // value, so they cannot disagree.
    const std::optional<QString> customFile = hasCustomFile ? appearance.wallpaperFile : std::nullopt;

    QColor serviceBg;
    if (customFile) {
        serviceBg = QColor::fromRgba(0x80000000);
    } else if (dark) {
        serviceBg = palette.serviceBg;
    } else {
        // The chip is a darkened, muted version of the gradient's middle colour, at 112 of 255 or
        // about 44 % opacity.
        serviceBg = hslTone(QColor::fromRgba(preset.light[1]), 0.32, 0.25);
        serviceBg.setAlpha(112);
    }
    // Designated initialisers must keep the order in which ChatColorsChange declares its fields.
    // The gradient is set even when a custom file is shown.
    return palette.copyWith({
        .wallpaper = coloursOf(dark ? preset.dark : preset.light),
        .serviceBg = serviceBg,
        .patternOn = customFile ? false : preset.pattern,
        .wallpaperFile = customFile,
        .clearWallpaperFile = !customFile.has_value(),
        .radius = appearance.bubbleRadius,
    });
}
