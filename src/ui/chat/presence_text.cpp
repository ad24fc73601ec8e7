// SPDX-License-Identifier: GPL-3.0-or-later
#include "presence_text.h"

#include "data/models.h"
#include "i18n.h"
#include "ui/format/time_format.h"

// Words a presence as precisely as its data allows: online first, then the exact time as minutes
// or calendar days, or a coarse label when there is no time.
QString presenceText(const Presence &presence, const QDateTime &now)
{
    if (presence.online)
        return tr(QStringLiteral("online"));
    if (!presence.lastSeen) {
        // Nothing is known, so nothing is shown.
        if (presence.approx.isEmpty())
            return {};
        if (presence.approx == u"recently" || presence.approx == u"week" || presence.approx == u"month")
            return tr(QStringLiteral("last_seen_") + presence.approx);
        return tr(QStringLiteral("last_seen_long_ago"));
    }
    const QDateTime seen = presence.lastSeen->toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Whole minutes, rounded towards zero: 59 seconds gives 0, "just now", as does a time slightly
    // ahead of the local clock.
    const qint64 minutes = seen.msecsTo(localNow) / 60'000;
    if (minutes < 1)
        return tr(QStringLiteral("last_seen_just_now"));
    if (minutes < 60)
        return tr(QStringLiteral("last_seen_minutes"), {{QStringLiteral("n"), minutes}});
    // Asked only from 60 minutes on: 23:50 seen at 00:10 is still "20 minutes", while 23:00 seen
    // at 00:10 is yesterday.
    const qint64 days = seen.date().daysTo(localNow.date());
    if (days == 0)
        return tr(QStringLiteral("last_seen_today"), {{QStringLiteral("t"), formatTime(seen)}});
    if (days == 1)
        return tr(QStringLiteral("last_seen_yesterday"), {{QStringLiteral("t"), formatTime(seen)}});
    return tr(QStringLiteral("last_seen_date"), {{QStringLiteral("d"), formatShortDate(seen.date())}});
}
