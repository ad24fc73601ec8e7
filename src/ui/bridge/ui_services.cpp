// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bridge/ui_services.h"

namespace {
// Both pointers are borrowed: the installer keeps the objects alive, and every install replaces
// the two together, null included.
AppState *installedState = nullptr;
UiHost *installedHost = nullptr;
} // namespace

void ui_services::install(AppState *state, UiHost *host)
{
    installedState = state;
    installedHost = host;
}

AppState *ui_services::state()
{
    return installedState;
}

UiHost *ui_services::host()
{
    return installedHost;
}
