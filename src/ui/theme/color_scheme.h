// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/theme/brightness.h"

#include <QColor>
#include <QMetaType>
#include <QtQml/qqmlregistration.h>
#include <QRgb>

// The colour roles of a Material 3 scheme, readable from QML as Theme.scheme.<role>.
class ColorScheme
{
    // A gadget is a plain value without signals, so QML bindings notice a new colour only through
    // the property that holds the whole scheme. A new role needs a Q_PROPERTY here, a field below
    // and an assignment in tonalSpot.
    Q_GADGET
    QML_VALUE_TYPE(colorScheme)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor tertiary MEMBER tertiary)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
    Q_PROPERTY(QColor inverseOnSurface MEMBER inverseOnSurface)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint)

public:
    // A default-constructed scheme holds invalid QColors; tonalSpot assigns every role. An "on"
    // colour is meant for content drawn over the role it names.
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    // The seed's hue again, at chroma 16 where the primary roles have 36.
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    // These follow the tertiary colour passed to tonalSpot and do not move with the seed.
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    // Built from a constant hue and chroma, so brightness alone changes them.
    QColor error, onError, errorContainer, onErrorContainer;
    // In light, surface shares tone 98 with surfaceBright; in dark, it shares tone 6 with
    // surfaceDim.
    QColor surface, onSurface, surfaceDim, surfaceBright;
    // Ordered by growing distance from the lowest: light tones 100, 96, 94, 92, 90 and dark tones
    // 4, 10, 12, 17, 22.
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    // Slightly more tinted than the surfaces, at chroma 8 instead of 6.
    QColor onSurfaceVariant, outline, outlineVariant;
    // The inverse pair swaps light and dark: inverseSurface has tone 20 in the light scheme and 90
    // in the dark one. Scrim repeats shadow, and surfaceTint repeats primary.
    QColor inverseSurface, inverseOnSurface, shadow, scrim, surfaceTint;

    // Compares field by field, so a field added above is included without further work.
    bool operator==(const ColorScheme &) const = default;

    // The "tonal spot" scheme of a seed colour: the seed's hue at moderate chroma for the primary
    // roles, softer palettes for the secondary and neutral roles, the tertiary palette from the
    // tertiary colour given (whose own tone-40/80 role is that colour itself).
    static ColorScheme tonalSpot(QRgb seed, Brightness brightness, QRgb tertiaryColour);
};

Q_DECLARE_METATYPE(ColorScheme)
