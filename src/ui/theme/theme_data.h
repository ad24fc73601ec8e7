// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/theme/appearance.h"
#include "ui/theme/brightness.h"
#include "ui/theme/chat_colors.h"
#include "ui/theme/color_scheme.h"

#include <QColor>

// Everything one brightness of the interface looks like; the views take it through Theme.
struct ThemeData
{
    ColorScheme scheme;
    ChatColors chat;
    QColor background;  // behind pages
    QColor fab;         // floating action buttons, with white on top
    QColor divider;
    double dividerThickness = 1.0;
    QColor fieldFill;   // filled text fields

    bool operator==(const ThemeData &) const = default;
};

// The accent's tonal scheme with our fixed surfaces, the chat palette and the fixed component
// colours of one brightness.
ThemeData buildTheme(Brightness brightness, const Appearance &appearance);

// Fixed for both brightnesses.
namespace theme_metrics {
inline constexpr double drawerWidth = 300;
inline constexpr double appBarTitleSize = 19;
inline constexpr int appBarTitleWeight = 600;
inline constexpr double fieldRadius = 22;
inline constexpr double fieldPaddingHorizontal = 14;
inline constexpr double fieldPaddingVertical = 12;
inline constexpr double listTilePadding = 16;
} // namespace theme_metrics
