// SPDX-License-Identifier: GPL-3.0-or-later
#include "call_scene.h"
#include "calls/call_status.h"
#include "i18n.h"
#include "test_registry.h"

#include <QTest>

using namespace call_test;

// Checks the text shown for a call: callStatus for each call state and end reason, and
// callDurationText for lengths of time. The table-driven tests build a bare Call, put it into the
// state of the row and compare the wording, while the running time is read from a call that a
// Scene has taken through to active. The expected strings are English, so the language has to be
// loaded before the first row runs.
class TestCallStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoro::waitFor(I18n::instance().load(QStringLiteral("en"))); }

    void byState_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("video");
        QTest::addColumn<CallEnd>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("outgoing") << CallState::Outgoing << false << CallEnd::None << QStringLiteral("Ringing…");
        QTest::newRow("incoming") << CallState::Incoming << false << CallEnd::None << QStringLiteral("Incoming call");
        QTest::newRow("incoming video") << CallState::Incoming << true << CallEnd::None << QStringLiteral("Incoming video call");
        QTest::newRow("connecting") << CallState::Connecting << true << CallEnd::None << QStringLiteral("Connecting…");
        // Hangup and None share one wording, so a call that ended without a stated reason still
        // reads as an ordinary end.
        const std::pair<CallEnd, const char *> ends[] = {
            {CallEnd::Rejected, "Call declined"},   {CallEnd::Busy, "Busy"},
            {CallEnd::Offline, "Not reachable"},     {CallEnd::NoAnswer, "No answer"},
            {CallEnd::Failed, "Call failed"},        {CallEnd::Forbidden, "This call is not allowed"},
            {CallEnd::Elsewhere, "Answered on another device"}, {CallEnd::Hangup, "Call ended"},
            {CallEnd::None, "Call ended"}};
        for (const auto &[reason, text] : ends) {
            QTest::addRow("ended, %s", text) << CallState::Ended << false << reason << QString::fromUtf8(text);
        }
    }

    void byState()
    {
        QFETCH(CallState, state);
        QFETCH(bool, video);
        QFETCH(CallEnd, reason);
        QFETCH(QString, text);
        Scene scene;
        // A row for Ended starts as Connecting, because the reason is only set by calling end() on
        // a live call. The Call borrows signalling, media and timers from scene, so scene is
        // declared first and outlives it.
        Call call(QStringLiteral("C"), false, UserProfile{}, scene.me.signalling, state == CallState::Ended ? CallState::Connecting : state,
                  video, CallEnvironment{&scene.me.media, &scene.me.timers, &scene.me.timers.clock, {}});
        if (state == CallState::Ended)
            call.end(reason);
        QCOMPARE(callStatus(call), text);
    }

    void whileActiveTheRunningTime()
    {
        Scene scene;
        scene.call();
        scene.answer();
        scene.up();
        QCOMPARE(callStatus(*scene.me.call()), QStringLiteral("0:00"));
        // 61'999 ms is 61 whole seconds and 999 ms; the rest is dropped, not rounded, which gives
        // 1:01.
        scene.wait(61'999);
        QCOMPARE(callStatus(*scene.me.call()), QStringLiteral("1:01"));
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("under a second") << qint64(999) << QStringLiteral("0:00");
        QTest::newRow("59 s") << qint64(59'000) << QStringLiteral("0:59");
        QTest::newRow("10 min") << qint64(600'000) << QStringLiteral("10:00");
        // 3'599'999 ms is one millisecond short of an hour and stays in the minutes form; the next
        // row crosses into hours.
        QTest::newRow("just under an hour") << qint64(3'599'999) << QStringLiteral("59:59");
        QTest::newRow("an hour") << qint64(3'600'000) << QStringLiteral("1:00:00");
        // 90'065 seconds: hours run on past 24 instead of turning into days, and minutes and
        // seconds are padded to two digits.
        QTest::newRow("25 h 1 min 5 s") << qint64((25 * 3600 + 65) * 1000) << QStringLiteral("25:01:05");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("0:00");
    }

    void durationText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(callDurationText(ms), text);
    }
};

VARNEL_TEST(TestCallStatus)
#include "test_call_status.moc"
