// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/format/time_format.h"

#include "core/time.h"
#include "i18n.h"

namespace {

// Calendar days from t's local date to today's: positive for the past.
qint64 daysBeforeToday(const QDateTime &t, const Clock &clock)
{
    // Both sides become local dates before counting, so the hours play no part: 23:59 yesterday
    // seen at 00:01 today gives 1.
    return t.toLocalTime().date().daysTo(clock.now().toLocalTime().date());
}

QString twoDigits(int n)
{
    // Width 2, base 10, padded with zeros: 5 gives "05" and 12 stays "12".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatTime(const QDateTime &t)
{
    const QTime time = t.toLocalTime().time();
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

QString formatShortDate(const QDate &date)
{
    // The remainder keeps the last two digits of the year: 2026 gives "26", 2005 gives "05".
    return twoDigits(date.day()) + u'.' + twoDigits(date.month()) + u'.' + twoDigits(date.year() % 100);
}

QString formatChatTime(const QDateTime &t, const Clock &clock)
{
    const qint64 days = daysBeforeToday(t, clock);
    if (days == 0)
        return formatTime(t);
    if (days == 1)
        return ::tr(QStringLiteral("yesterday"));
    const QDate date = t.toLocalTime().date();
    // Past dates reach this with 2 to 6 days. Seven days ago falls on today's weekday, so its name
    // would be ambiguous and the date is shown instead. A later date has a negative count, such as
    // -3, and passes too.
    if (days < 7)
        return ::tr(QStringLiteral("weekday_") + QString::number(date.dayOfWeek())); // 1 = Monday
    return formatShortDate(date);
}

QString formatDay(const QDateTime &t, const Clock &clock)
{
    const qint64 days = daysBeforeToday(t, clock);
    if (days == 0)
        return ::tr(QStringLiteral("today"));
    if (days == 1)
        return ::tr(QStringLiteral("yesterday"));
    const QDate date = t.toLocalTime().date();
    // The month's name is looked up by its number, October as "month_10"; the day gets no leading
    // zero.
    return QString::number(date.day()) + u' ' + ::tr(QStringLiteral("month_") + QString::number(date.month()))
           + u' ' + QString::number(date.year());
}
