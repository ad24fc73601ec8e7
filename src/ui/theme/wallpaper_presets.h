// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRgb>
#include <QString>

#include <array>

// A chat background the settings page offers, labelled "wallpaper_" + name.
struct WallpaperPreset
{
    QString name;
    std::array<QRgb, 3> light; // gradient, top left to bottom right
    std::array<QRgb, 3> dark;
    bool pattern = true;
};

// In the order the settings page shows them; "doodle" first, and the fallback.
const QList<WallpaperPreset> &wallpaperPresets();
// The preset of that name, else "doodle".
const WallpaperPreset &wallpaperPresetOrDoodle(const QString &name);
