// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QRgb>

#include <array>
#include <cstdint>

// The doodle tile behind a chat: 16 outlined icons in a 4 × 4 grid of a 260-px square, laid out
// by a generator of fixed seed so every run and every colour gets the same picture. Each tile is
// rendered once per colour and density for the whole run and shared by every wallpaper.
class WallpaperTiles
{
public:
    static constexpr int logicalSide = 260;
    static constexpr int cellSide = 65;

    // The icon names, in the order of the index the generator draws.
    static const std::array<const char *, 16> &doodleNames();

    static WallpaperTiles &instance();

    // The tile in device pixels (side round(260 × density)), its device pixel ratio the density.
    // Rendered on the first request for the colour and round(density × 100).
    QImage tile(QRgb argb, double density);
    // How many tiles were rendered so far.
    int renderCount() const;

    // One fresh rendering, without the cache.
    static QImage render(QRgb argb, int density100);

private:
    WallpaperTiles() = default;

    mutable QMutex _mutex;
    QHash<std::uint64_t, QImage> _tiles;
    int _renders = 0;
};
