// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/theme/appearance.h"
#include "ui/theme/brightness.h"
#include "ui/theme/chat_colors.h"

// The chat palette of one brightness: the built-in one, re-toned from the accent when the user
// chose another, with the wallpaper, its service-chip colour and the bubble radius applied.
ChatColors chatColorsFor(Brightness brightness, const Appearance &appearance);
