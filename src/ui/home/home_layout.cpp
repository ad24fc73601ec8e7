// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_layout.h"

#include "i18n.h"

#include <algorithm>

namespace home_layout {

double paneWidth(double wanted, double windowWidth)
{
    // A narrow window gives the chat pane its minimum first; the rail never shrinks.
    const double upper = std::max(railWidth, std::min(windowWidth - minChatPane, maxPane));
    return std::clamp(wanted, railWidth, upper);
}

bool showsRail(double wanted)
{
    return wanted < railBelow;
}

double dragStart(double stored)
{
    return stored < railBelow ? railWidth : stored;
}

double dragUpdate(double current, double dx)
{
    return std::clamp(current + dx, railWidth, maxPane);
}

double dragEnd(double v)
{
    return v < railBelow ? railWidth : std::clamp(v, minFullPane, maxPane);
}

bool infoVisible(bool showInfo, bool chatSelected, double windowWidth)
{
    return showInfo && chatSelected && windowWidth >= infoFrom;
}

QString title(bool isOnline, ConnectionStatus connection, bool archived)
{
    if (isOnline && connection == ConnectionStatus::offline)
        return ::tr(QStringLiteral("status_waiting_network"));
    if (isOnline && connection == ConnectionStatus::connecting)
        return ::tr(QStringLiteral("status_connecting"));
    return archived ? ::tr(QStringLiteral("archive")) : QStringLiteral("Varnel");
}

} // namespace home_layout
