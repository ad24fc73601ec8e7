// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/theme/wallpaper_presets.h"

// Supplies the built-in chat backgrounds from one constant table and finds them by name. Both
// functions return references into that table.
const QList<WallpaperPreset> &wallpaperPresets()
{
    // Built on the first call and never changed afterwards, so references into it stay valid until
    // the process exits.
    static const QList<WallpaperPreset> presets = {
        {QStringLiteral("doodle"), {0xFFD5E0B8, 0xFFB9CF9B, 0xFFA4C3A0}, {0xFF0E1621, 0xFF0E1621, 0xFF111C27}, true},
        {QStringLiteral("sky"), {0xFFBFDCF5, 0xFF9CC5EE, 0xFFB7B8F0}, {0xFF0F1B2D, 0xFF12233B, 0xFF1A1F3D}, true},
        {QStringLiteral("sunset"), {0xFFFFD9B0, 0xFFF8B6A6, 0xFFE6A6C8}, {0xFF2A1720, 0xFF2A1A2A, 0xFF1C1428}, true},
        {QStringLiteral("mint"), {0xFFC8F0E0, 0xFFA8E2D2, 0xFFB5DDEB}, {0xFF0F2420, 0xFF102824, 0xFF0F1E26}, true},
        {QStringLiteral("lavender"), {0xFFE2D7F7, 0xFFCFC2F0, 0xFFE9C9E8}, {0xFF1B1830, 0xFF211B36, 0xFF261A30}, true},
        {QStringLiteral("plain"), {0xFFE6EBEE, 0xFFE6EBEE, 0xFFE6EBEE}, {0xFF0E1621, 0xFF0E1621, 0xFF0E1621}, false},
    };
    return presets;
}

const WallpaperPreset &wallpaperPresetOrDoodle(const QString &name)
{
    const auto &presets = wallpaperPresets();
    for (const WallpaperPreset &preset : presets)
        if (preset.name == name)
            return preset;
    // An unknown or empty name lands here, so the first entry must remain the doodle preset.
    return presets.front();
}
