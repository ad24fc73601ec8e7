// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "repo/connection_status.h"

#include <QString>

// The wide layout's measures and the list pane's divider.
namespace home_layout {

constexpr int wideFrom = 760;
constexpr int infoFrom = 1180;
constexpr double railWidth = 76;
constexpr double railBelow = 220;
constexpr double maxPane = 560;
constexpr double minFullPane = 260;
constexpr double minChatPane = 360;
constexpr double infoPanelWidth = 340;

// The drawn width: clamp(wanted, 76, min(window − 360, 560)).
double paneWidth(double wanted, double windowWidth);
// Decided on the wanted width, never the clamped one.
bool showsRail(double wanted);
double dragStart(double stored);
double dragUpdate(double current, double dx);
// What a release at v stores.
double dragEnd(double v);
bool infoVisible(bool showInfo, bool chatSelected, double windowWidth);
// The connection texts for an online profile, else "archive" in archive mode, else the name.
QString title(bool isOnline, ConnectionStatus connection, bool archived);

} // namespace home_layout
