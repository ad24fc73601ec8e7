// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journey/journey_harness.h"

#include <QString>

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

// The settings' place holds the way out: log out online, back to the profiles locally.
inline bool leave(Journey &journey)
{
    using namespace Qt::StringLiterals;
    return journey.waitForPagesSettled() && journey.click(u"homeMenu"_s) && journey.waitForShown(u"mainDrawer"_s)
        && journey.click(u"drawerSettings"_s) && journey.waitUntilGone(u"mainDrawer"_s)
        && journey.waitForPagesSettled() && journey.click(u"homeLeave"_s);
}

} // namespace home_steps
