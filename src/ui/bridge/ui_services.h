// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AppState;
class UiHost;

// What the QML singletons reach: the one application state and the dialog host of the window.
// The program (or a test) installs both before the first view is created.
namespace ui_services {

void install(AppState *state, UiHost *host);
AppState *state();
// The installed host; null before install and after the window is gone.
UiHost *host();

} // namespace ui_services
