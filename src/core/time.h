// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace timeutil {

// Milliseconds since the epoch in UTC, rounded toward negative infinity.
int64_t toMs(const QDateTime &t);
// A stored time read back as local time.
QDateTime fromMs(int64_t ms);
std::optional<QDateTime> fromMs(std::optional<int64_t> ms);
// ISO-8601 with "Z" or an offset, fractions truncated to milliseconds; local time, or nullopt.
std::optional<QDateTime> parseIso(const QString &s);
// UTC ISO-8601 with milliseconds and "Z": "2025-01-31T09:05:07.123Z".
QString toIsoUtc(const QDateTime &t);

// Call first thing in main(), before any thread starts. With TZ unset, glibc reads the zone
// file's status again at every local-time conversion, under a lock that Qt and the C library
// share between threads: a chat list's thousands of times cost five times more, and readers
// on several threads queue on it. Naming the system's zone file reads it once; a change of
// the system's zone shows after a restart. Elsewhere, or with TZ set, nothing changes.
void pinLocalZone();

} // namespace timeutil

// Wall time and a monotonic time, injected so that timers and caches test without sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never goes back.
    virtual int64_t monotonicMs() const = 0;
    int64_t nowMs() const { return timeutil::toMs(now()); }

    // The real clock, shared by the whole program.
    static Clock &system();
};

// A clock that moves only when told to.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC))
        : _now(std::move(start)) { }
    QDateTime now() const override { return _now.toLocalTime(); }
    int64_t monotonicMs() const override { return _mono; }
    void advance(int64_t ms) { _now = _now.addMSecs(ms); _mono += ms; }
    void setNow(QDateTime t) { _now = std::move(t); }

private:
    QDateTime _now;
    int64_t _mono = 0;
};
