// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The choices of the chat settings page and how a slider's value becomes a stored one.
namespace appearance_values {

constexpr double minTextScale = 0.8;
constexpr double maxTextScale = 1.6;
constexpr double minBubbleRadius = 4;
constexpr double maxBubbleRadius = 22;

// The eight accent colours in the page's order, the first the default; 32-bit ARGB (above
// INT32_MAX, so never held in an int).
const QList<quint32> &accents();
// The stored accent's dot, or -1 for a colour that is none of them.
int accentIndex(int64_t stored);

// Tenths, 0.8 to 1.6: 1.0 is exactly 1.0, never 1.0000000000000002.
double snapTextScale(double value);
// 4, 6, ... 22.
double snapBubbleRadius(double value);
// round(scale × 100) + "%".
QString percentText(double scale);

// "<dataDir>/wallpaper/wp_<ms><extension in lower case>", ".jpg" for a name without one.
QString wallpaperCopyPath(const QString &dataDir, const QString &chosen, int64_t nowMs);
// Whether the path lies inside "<dataDir>/wallpaper/": the only files the page may delete.
bool isOwnWallpaper(const QString &dataDir, const QString &path);

} // namespace appearance_values
