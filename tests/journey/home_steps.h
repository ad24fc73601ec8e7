// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journey/journey_harness.h"
#include "repo/local_workspace.h"
#include "state/app_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <algorithm>

// What a user does on the home screen to see who is signed in and to leave: both go through the
// drawer of the list pane's menu button.
namespace home_steps {

// Opens the drawer, waits until its header names the user, and closes it again.
inline bool showsUser(Journey &journey, const QString &name)
{
    using namespace Qt::StringLiterals;
    return journey.waitForShown(u"homeScreen"_s) && journey.waitForPagesSettled() && journey.click(u"homeMenu"_s)
        && journey.waitForShown(u"mainDrawer"_s) && journey.waitForText(u"drawerName"_s, name)
        && (journey.press(Qt::Key_Escape), journey.waitUntilGone(u"mainDrawer"_s));
}

// The settings' data page holds the way out: log out online, back to the profiles locally.
inline bool leave(Journey &journey)
{
    using namespace Qt::StringLiterals;
    return journey.waitForPagesSettled() && journey.click(u"homeMenu"_s) && journey.waitForShown(u"mainDrawer"_s)
        && journey.click(u"drawerSettings"_s) && journey.waitUntilGone(u"mainDrawer"_s)
        && journey.waitForShown(u"settingsHub"_s) && journey.waitForPagesSettled()
        && journey.click(u"settingsRow_data_and_account"_s) && journey.waitForShown(u"dataPage"_s)
        && journey.waitForPagesSettled()
        && (journey.isShown(u"dataRow_logout"_s)
                ? journey.click(u"dataRow_logout"_s) && journey.waitForShown(u"confirmOk"_s)
                      && journey.click(u"confirmOk"_s)
                : journey.click(u"dataRow_switch_profile"_s));
}

// A first start in local mode with the three demo profiles, on the profiles screen.
inline bool startWithLocalDemo(Journey &journey)
{
    using namespace Qt::StringLiterals;
    return journey.start() && journey.click(u"modeLocal"_s) && journey.click(u"createDemo"_s)
        && journey.waitFor([&] { return journey.state().local() && journey.state().local()->profiles().size() == 3; });
}

// Scrolls the settings hub so that the row stands at the top (or the list at its end).
inline bool scrollSettingsTo(Journey &journey, const QString &row)
{
    using namespace Qt::StringLiterals;
    QQuickItem *flick = journey.item(u"settingsFlick"_s);
    QQuickItem *target = journey.item(row);
    if (!flick || !target)
        return false;
    auto *content = qvariant_cast<QQuickItem *>(flick->property("contentItem"));
    const double y = content ? target->mapToItem(content, QPointF(0, 0)).y() : 0;
    const double end = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    flick->setProperty("contentY", std::clamp(y, 0.0, end));
    return true;
}

// The settings hub: the drawer's dialog in the wide window, the navigation bar's third tab in
// the narrow one.
inline bool openSettingsHub(Journey &journey)
{
    using namespace Qt::StringLiterals;
    if (!journey.waitForShown(u"homeScreen"_s) || !journey.waitForPagesSettled())
        return false;
    if (journey.window()->width() < 760)
        return journey.waitForShown(u"homeNavBar"_s) && journey.click(u"navTab_2"_s)
            && journey.waitForShown(u"phoneSettings"_s) && journey.waitForPagesSettled();
    return journey.click(u"homeMenu"_s) && journey.waitForShown(u"mainDrawer"_s) && journey.click(u"drawerSettings"_s)
        && journey.waitUntilGone(u"mainDrawer"_s) && journey.waitForShown(u"settingsHub"_s)
        && journey.waitForPagesSettled();
}

// From the home screen through the settings hub to the page of one of its rows.
inline bool openSettingsPage(Journey &journey, const QString &row, const QString &page)
{
    return openSettingsHub(journey) && scrollSettingsTo(journey, row) && journey.click(row)
        && journey.waitForShown(page) && journey.waitForPagesSettled();
}

} // namespace home_steps
