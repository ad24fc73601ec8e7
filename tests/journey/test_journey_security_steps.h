// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journey/home_steps.h"
#include "journey/journey_harness.h"

#include "i18n.h"

// Steps of the settings journeys: a prompt answered (pages open through home_steps).
namespace security_steps {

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
