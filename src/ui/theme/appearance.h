// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRgb>
#include <QString>

#include <optional>

// What the theme is built from: the appearance settings of the user.
struct Appearance
{
    QRgb accent = 0xFF3390EC;
    QString wallpaper = QStringLiteral("doodle"); // a preset's name or "custom"
    std::optional<QString> wallpaperFile;
    double bubbleRadius = 16.0;

    static constexpr QRgb defaultAccent = 0xFF3390EC;

    bool operator==(const Appearance &) const = default;
};
