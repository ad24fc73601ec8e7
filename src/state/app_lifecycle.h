// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program stands towards the user. The desktop knows no pause: a window hidden to
// the tray or minimised is hidden (it starts the auto-lock clock), a shown window is resumed.
// Focus is separate (AppState::setWindowFocused), so losing it alone never starts the clock.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };

constexpr AppLifecycle lifecycleForWindow(bool visible, bool minimized)
{
    return visible && !minimized ? AppLifecycle::resumed : AppLifecycle::hidden;
}
