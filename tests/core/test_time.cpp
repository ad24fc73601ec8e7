// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "core/time.h"
#include "test_registry.h"

#include <QTest>

using OptMs = std::optional<qint64>;
// In the rows below an empty OptMs means that the text must be refused.
Q_DECLARE_METATYPE(OptMs)

class TestTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseIso_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptMs>("ms");
        const qint64 base = 1738314307000; // 2025-01-31T09:05:07Z
        QTest::newRow("utc") << QStringLiteral("2025-01-31T09:05:07Z") << OptMs(base);
        QTest::newRow("lower z") << QStringLiteral("2025-01-31T09:05:07z") << OptMs(base);
        QTest::newRow("millis") << QStringLiteral("2025-01-31T09:05:07.123Z") << OptMs(base + 123);
        // Digits past the millisecond are dropped, not rounded: .123999 stays 123 and does not
        // become 124.
        QTest::newRow("micros truncated") << QStringLiteral("2025-01-31T09:05:07.123999Z") << OptMs(base + 123);
        // The fraction is read as a decimal, so .5 is 500 ms and not 5.
        QTest::newRow("one digit") << QStringLiteral("2025-01-31T09:05:07.5Z") << OptMs(base + 500);
        QTest::newRow("plus offset") << QStringLiteral("2025-01-31T11:05:07+02:00") << OptMs(base);
        // A minus offset is added to reach UTC: 04:35:07 plus 4:30 is 09:05:07.
        QTest::newRow("minus offset no colon") << QStringLiteral("2025-01-31T04:35:07-0430") << OptMs(base);
        QTest::newRow("hour offset") << QStringLiteral("2025-01-31T10:05:07+01") << OptMs(base);
        // Missing seconds count as zero, which is 7000 ms before the base time.
        QTest::newRow("no seconds") << QStringLiteral("2025-01-31T09:05Z") << OptMs(base - 7000);
        QTest::newRow("space separator") << QStringLiteral("2025-01-31 09:05:07Z") << OptMs(base);
        // Half past midnight at +01:00 is 23:30 UTC on the day before, 2025-01-31.
        QTest::newRow("offset crosses date") << QStringLiteral("2025-02-01T00:30:00+01:00")
                                             << OptMs(1738366200000);
        // The instant lies half a millisecond before the epoch. Rounding towards zero would give
        // 0; the expected value is the earlier whole millisecond, -1.
        QTest::newRow("before 1970 floors") << QStringLiteral("1969-12-31T23:59:59.9995Z") << OptMs(-1);
        // Text without a zone does not name one instant, so it is refused instead of being read as
        // local time.
        QTest::newRow("no zone") << QStringLiteral("2025-01-31T09:05:07") << OptMs();
        QTest::newRow("date only") << QStringLiteral("2025-01-31") << OptMs();
        QTest::newRow("bad month") << QStringLiteral("2025-13-01T00:00:00Z") << OptMs();
        QTest::newRow("bad day") << QStringLiteral("2025-02-30T00:00:00Z") << OptMs();
        QTest::newRow("hour 24") << QStringLiteral("2025-01-31T24:00:00Z") << OptMs();
        QTest::newRow("bad offset") << QStringLiteral("2025-01-31T09:05:07+25:00") << OptMs();
        QTest::newRow("trailing newline") << QStringLiteral("2025-01-31T09:05:07Z\n") << OptMs();
        QTest::newRow("garbage") << QStringLiteral("yesterday") << OptMs();
        QTest::newRow("empty") << QString() << OptMs();
    }
    void parseIso()
    {
        QFETCH(QString, text);
        QFETCH(OptMs, ms);
        const auto parsed = timeutil::parseIso(text);
        QCOMPARE(parsed.has_value(), ms.has_value());
        // Refused rows end here, because the checks below dereference both optionals.
        if (!ms)
            return;
        // Whatever offset the text carried, the result is in local time; only the instant is kept.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        QCOMPARE(timeutil::toMs(*parsed), *ms);
    }

    void msRoundTrip()
    {
        // -1 is an ordinary time just before the epoch and must not be treated as an error mark.
        const QDateTime local = timeutil::fromMs(-1);
        QCOMPARE(local.timeSpec(), Qt::LocalTime);
        QCOMPARE(timeutil::toMs(local), qint64(-1));
        // The one-hour offset changes the wall-clock reading only, so the milliseconds come back
        // as given.
        QCOMPARE(timeutil::toMs(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::OffsetFromUTC, 3600)),
                 qint64(1700000000123));
        QCOMPARE(timeutil::fromMs(std::optional<int64_t>()), std::optional<QDateTime>());
        QCOMPARE(timeutil::toMs(*timeutil::fromMs(std::optional<int64_t>(42))), qint64(42));
        // An invalid QDateTime has no instant, so the conversion throws instead of returning some
        // number.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, timeutil::toMs(QDateTime()));
    }

    void toIsoUtc()
    {
        QCOMPARE(timeutil::toIsoUtc(timeutil::fromMs(1738314307123)), QStringLiteral("2025-01-31T09:05:07.123Z"));
        // The milliseconds are written even when they are zero, so the text keeps one fixed width.
        QCOMPARE(timeutil::toIsoUtc(timeutil::fromMs(1738314307000)), QStringLiteral("2025-01-31T09:05:07.000Z"));
        const QString text = timeutil::toIsoUtc(timeutil::fromMs(-1));
        QCOMPARE(text, QStringLiteral("1969-12-31T23:59:59.999Z"));
        QCOMPARE(timeutil::toMs(*timeutil::parseIso(text)), qint64(-1));
    }

    void clocks()
    {
        ManualClock manual;
        const qint64 start = manual.nowMs();
        QCOMPARE(start, qint64(1'700'000'000'000));
        QCOMPARE(manual.now().timeSpec(), Qt::LocalTime);
        manual.advance(300'000);
        // One advance moves both clocks by the same amount, the wall clock from its start value
        // and the monotonic one from zero.
        QCOMPARE(manual.nowMs(), start + 300'000);
        QCOMPARE(manual.monotonicMs(), qint64(300'000));
        manual.setNow(timeutil::fromMs(0)); // wall time may go back, monotonic time does not
        QCOMPARE(manual.nowMs(), qint64(0));
        QCOMPARE(manual.monotonicMs(), qint64(300'000));

        Clock &system = Clock::system();
        // Comparing addresses shows that each call returns the same object.
        QCOMPARE(&system, &Clock::system());
        // The two readings are taken at different moments, so a minute of difference is allowed.
        QVERIFY(qAbs(system.nowMs() - QDateTime::currentMSecsSinceEpoch()) < 60'000);
        const int64_t m1 = system.monotonicMs();
        // Both readings may fall within the same millisecond, hence >= and not >.
        QVERIFY(system.monotonicMs() >= m1);
    }
};

VARNEL_TEST(TestTime)
#include "test_time.moc"
