// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journey/journey_harness.h"

#include "i18n.h"

// Steps of the settings journeys: a page opened from the hub, a prompt answered.
namespace security_steps {

// From the home screen through the drawer to the hub, then the row's page.
inline bool openSettingsPage(Journey &journey, const QString &row, const QString &page)
{
    using namespace Qt::StringLiterals;
    return journey.waitForPagesSettled() && journey.click(u"homeMenu"_s) && journey.waitForShown(u"mainDrawer"_s)
        && journey.click(u"drawerSettings"_s) && journey.waitUntilGone(u"mainDrawer"_s)
        && journey.waitForShown(u"settingsHub"_s) && journey.waitForPagesSettled() && journey.click(row)
        && journey.waitForShown(page) && journey.waitForPagesSettled();
}

// Types into the prompt of that title, once it is open, and confirms it.
inline bool answerPrompt(Journey &journey, const QString &titleKey, const QString &text)
{
    using namespace Qt::StringLiterals;
    const QString title = ::tr(titleKey);
    const bool open = journey.waitFor([&] {
        const QObject *dialog = journey.find(u"promptDialog"_s);
        return dialog && dialog->property("title").toString() == title && dialog->property("opened").toBool();
    });
    return open && journey.typeInto(u"promptField"_s, text) && journey.click(u"promptOk"_s);
}

} // namespace security_steps
