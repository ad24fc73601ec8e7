// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/people/profile_status.h"

#include "i18n.h"
#include "ui/chat/presence_text.h"

namespace profile_status {

// Chooses the status line in a fixed order, my own profile first, then local mode, then a known
// presence, so a presence passed in either of the first two cases is ignored.
QString line(bool own, bool online, const std::optional<Presence> &presence, const QDateTime &now)
{
    if (own)
        return online ? ::tr(QStringLiteral("status_online_lower")) : ::tr(QStringLiteral("mode_local"));
    if (!online)
        return ::tr(QStringLiteral("local_chat"));
    if (presence)
        return presenceText(*presence, now);
    return ::tr(QStringLiteral("e2ee_on"));
}

} // namespace profile_status
