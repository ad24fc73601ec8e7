// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/theme_data.h"

#include "ui/theme/chat_palette.h"
#include "ui/theme/hsl_tone.h"

namespace {

constexpr QRgb tertiarySeed = 0xFFE8A33D;
constexpr QRgb defaultDarkPrimary = 0xFF64B5EF;

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

ColorScheme schemeOf(Brightness brightness, const QColor &accent, QRgb accentValue)
{
    const bool dark = brightness == Brightness::dark;
    // The base that the lines below partly overwrite; roles not assigned here, such as error and
    // onSurface, keep the generated values.
    ColorScheme s = ColorScheme::tonalSpot(accentValue, brightness, tertiarySeed);
    // Light uses the accent unchanged. Dark has a fixed primary for the default accent, matched on
    // the whole ARGB number, and sends every other accent through hslTone at 0.66.
    if (!dark)
        s.primary = accent;
    else if (accentValue == Appearance::defaultAccent)
        s.primary = argb(defaultDarkPrimary);
    else
        s.primary = hslTone(accent, 0.66);
    s.onPrimary = Qt::white;
    s.surface = dark ? argb(0xFF17212B) : QColor(Qt::white);
    s.surfaceContainerLow = argb(dark ? 0xFF1D2733 : 0xFFF4F4F5);
    s.surfaceContainer = argb(dark ? 0xFF1E2C3A : 0xFFF1F1F2);
    s.surfaceContainerHighest = argb(dark ? 0xFF242F3D : 0xFFEBEDF0);
    s.onSurfaceVariant = argb(dark ? 0xFF7F91A4 : 0xFF8D8E90);
    s.outlineVariant = argb(dark ? 0xFF0E1621 : 0xFFE7E7E7);
    return s;
}

} // namespace

ThemeData buildTheme(Brightness brightness, const Appearance &appearance)
{
    const bool dark = brightness == Brightness::dark;
    const QColor accent = argb(appearance.accent);
    ThemeData t;
    t.scheme = schemeOf(brightness, accent, appearance.accent);
    // Only the chat palette receives the whole appearance; the rest depends on the accent and
    // brightness, so a new wallpaper can move nothing but chat.
    t.chat = chatColorsFor(brightness, appearance);
    t.background = argb(dark ? 0xFF0E1621 : 0xFFF0F2F5);
    // Derived from the accent itself rather than from the scheme's primary, in both brightnesses.
    t.fab = hslTone(accent, dark ? 0.62 : 0.64);
    t.divider = argb(dark ? 0xFF101921 : 0xFFE9E9EA);
    t.dividerThickness = dark ? 1.0 : 0.6;
    t.fieldFill = argb(dark ? 0xFF242F3D : 0xFFF1F1F2);
    return t;
}
