// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/time.h"

#include "core/errors.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace timeutil {

// Converts between QDateTime, epoch milliseconds and ISO-8601 text, and supplies the program's
// real clock. Parsed text is read as UTC first and only then turned into local time, so equal
// instants written with different offsets come out equal. The zone has to be pinned before the
// first local-time conversion.
void pinLocalZone()
{
#if defined(__GLIBC__)
    // A TZ the user has set wins.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
#endif
}

int64_t toMs(const QDateTime &t)
{
    // A QDateTime holds whole milliseconds, so its count is already the floor.
    if (!t.isValid())
        throw ArgumentError(QStringLiteral("invalid time"));
    return t.toMSecsSinceEpoch();
}

QDateTime fromMs(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

std::optional<QDateTime> fromMs(std::optional<int64_t> ms)
{
    if (!ms)
        return std::nullopt;
    return fromMs(*ms);
}

std::optional<QDateTime> parseIso(const QString &s)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9]{4})-([0-9]{2})-([0-9]{2})[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)")));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Fractions beyond milliseconds are cut off, which floors the time also before 1970.
    const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
    // A fraction of "5" was padded to "500", an absent one is "00" and reads as 0. QTime refuses
    // second 60, so a leap second gives nullopt.
    const QTime time(number(4), number(5), m.hasCaptured(6) ? number(6) : 0, fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (!m.hasCaptured(8)) {
        const int hours = number(10);
        const int minutes = m.hasCaptured(11) ? number(11) : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+02:30" gives 9000 seconds; subtracting them below turns 12:00 into 09:30 UTC.
        offsetSeconds = (hours * 60 + minutes) * 60 * (m.captured(9) == u'-' ? -1 : 1);
    }
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    if (!utc.isValid())
        return std::nullopt;
    return utc.toLocalTime();
}

QString toIsoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace timeutil

namespace {

class SystemClock : public Clock
{
public:
    // monotonicMs() counts from this moment, so only differences between its readings mean
    // anything.
    SystemClock() { _started.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    int64_t monotonicMs() const override { return _started.elapsed(); }

private:
    QElapsedTimer _started;
};

} // namespace

Clock &Clock::system()
{
    // Built on the first call, once even when several threads make it together.
    static SystemClock clock;
    return clock;
}
