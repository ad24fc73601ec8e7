// SPDX-License-Identifier: GPL-3.0-or-later
#include "repo/online/realtime.h"
#include "repo/online/realtime_frame.h"
#include "deep_json.h"
#include "test_registry.h"

#include <QTest>

using namespace std::chrono_literals;
namespace rf = realtime_frame;

// How pushed frames are read and call frames written, and the reconnect delays.
class TestRealtimeFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row's text goes through parse() and is compared field by field in presence(). Only the
    // JSON literal true counts as online: 1, "true" and a missing member all read as offline, and
    // none of them makes the frame unreadable.
    void presence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("lastSeen"); // UTC ISO text, empty for none
        QTest::newRow("online true, with time")
            << R"({"type":"presence","user_id":"u1","online":true,"last_seen":"2025-01-31T09:05:07.123Z"})" << true
            << "2025-01-31T09:05:07.123Z";
        QTest::newRow("number 1 is offline") << R"({"type":"presence","user_id":"u1","online":1})" << false << "";
        QTest::newRow("text true is offline") << R"({"type":"presence","user_id":"u1","online":"true"})" << false << "";
        QTest::newRow("online absent") << R"({"type":"presence","user_id":"u1"})" << false << "";
        QTest::newRow("last_seen not a date")
            << R"({"type":"presence","user_id":"u1","online":false,"last_seen":"yesterday"})" << false << "";
        QTest::newRow("last_seen a number") << R"({"type":"presence","user_id":"u1","last_seen":5})" << false << "";
        // 12:05:07 at +03:00 is 09:05:07 UTC. The expected text ends in .000 because ISODateWithMs
        // writes three digits even when the input had no fraction.
        QTest::newRow("offset turned into the same instant")
            << R"({"type":"presence","user_id":"u1","last_seen":"2025-01-31T12:05:07+03:00"})" << false
            << "2025-01-31T09:05:07.000Z";
    }
    // A bad or missing last_seen must cost only that one field, so the frame itself has to parse
    // in every row.
    void presence()
    {
        QFETCH(QString, text);
        QFETCH(bool, online);
        QFETCH(QString, lastSeen);
        const auto frame = rf::parse(text);
        QVERIFY(frame);
        const auto *presence = std::get_if<rf::Presence>(&*frame);
        QVERIFY(presence);
        QCOMPARE(presence->userId, QStringLiteral("u1"));
        QCOMPARE(presence->online, online);
        // An empty column stands for no time, so "yesterday" and the number 5 must leave the
        // optional empty rather than hold an invalid date.
        QCOMPARE(presence->lastSeen.has_value(), !lastSeen.isEmpty());
        if (presence->lastSeen) {
            // Checked before the conversion, since toUTC() on the next line would give the same
            // text for a time left in UTC or in its original offset.
            QCOMPARE(presence->lastSeen->timeSpec(), Qt::LocalTime);
            QCOMPARE(presence->lastSeen->toUTC().toString(Qt::ISODateWithMs), lastSeen);
        }
    }

    void unreadableFramesAreDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << "{type";
        QTest::newRow("not an object") << R"(["event"])";
        QTest::newRow("no type") << R"({"event":{}})";
        QTest::newRow("type not text") << R"({"type":1})";
        QTest::newRow("unknown type") << R"({"type":"hello"})";
        QTest::newRow("event without event") << R"({"type":"event"})";
        QTest::newRow("event not an object") << R"({"type":"event","event":[1]})";
        QTest::newRow("typing without chat_id") << R"({"type":"typing","user_id":"u1"})";
        QTest::newRow("typing with numeric user") << R"({"type":"typing","chat_id":"c1","user_id":2})";
        QTest::newRow("presence without user") << R"({"type":"presence","online":true})";
        // The frame is 17 bytes, the NUL is the 18th and x the 19th. The length is passed because
        // a read up to the NUL would leave a plain synced frame, which parses.
        QTest::newRow("bytes after a NUL") << QString::fromUtf8("{\"type\":\"synced\"}\0x", 19);
        const auto hostile = [](const QString &name, const QByteArray &text) {
            QTest::newRow(qPrintable(name)) << QString::fromUtf8(text);
        };
        // Put in braces, these members form the event frame that readableFrames() accepts, and the
        // call row below differs from its counterpart there only in member order. A drop is
        // therefore owed to what the helper adds.
        deep_json::addHostileRows(QStringLiteral("event"),
                                  R"("type":"event","event":{"id":7,"type":"message.new","payload":{}})", hostile);
        deep_json::addHostileRows(QStringLiteral("call"), R"("type":"call","op":"offer","from":"u2")", hostile);
        // Here the depth sits inside the payload, two objects down, in a frame whose type, id and
        // event are all in order. The closing braces end the event and then the frame.
        hostile(QStringLiteral("deep event payload"),
                R"({"type":"event","event":{"id":7,"type":"message.new","payload":)"
                    + deep_json::nested(deep_json::hostileDepth, false) + "}}");
    }
    void unreadableFramesAreDropped()
    {
        QFETCH(QString, text);
        // A refusal is an empty result, not an exception; one escaping from parse() would fail the
        // row.
        QVERIFY(!rf::parse(text));
    }

    // The counterpart of the dropped frames: one readable text for each type other than presence,
    // which has its own table.
    void readableFrames()
    {
        const auto event = rf::parse(R"({"type":"event","event":{"id":7,"type":"message.new","payload":{}}})");
        // The emptiness test comes first so that an empty result is never dereferenced. QVERIFY
        // leaves the function on failure, so the std::get below runs only on the right
        // alternative.
        QVERIFY(event && std::holds_alternative<rf::Event>(*event));
        // The Event holds the inner object alone, without the wrapper, and its members keep the
        // order in which they arrived.
        QCOMPARE(json::dump(std::get<rf::Event>(*event).event), QByteArray(R"({"id":7,"type":"message.new","payload":{}})"));
        const auto typing = rf::parse(R"({"type":"typing","chat_id":"c1","user_id":"u2"})");
        QVERIFY(typing && std::get<rf::Typing>(*typing).chatId == QStringLiteral("c1")
                && std::get<rf::Typing>(*typing).userId == QStringLiteral("u2"));
        const auto synced = rf::parse(R"({"type":"synced"})");
        QVERIFY(synced && std::holds_alternative<rf::Synced>(*synced));
        // With op ahead of type, this shows that the type is found wherever it stands. Unlike an
        // event, a call keeps its whole frame, type included.
        const auto call = rf::parse(R"({"op":"offer","type":"call","from":"u2"})");
        QVERIFY(call);
        QCOMPARE(json::dump(std::get<rf::Call>(*call).frame), QByteArray(R"({"op":"offer","type":"call","from":"u2"})"));
    }

    void outgoingCall_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("type added last")
            << QByteArray(R"({"op":"offer","call_id":"k","to":"u2"})")
            << QByteArray(R"({"op":"offer","call_id":"k","to":"u2","type":"call"})");
        // The foreign value "x" is overwritten where it stands, so type stays the first member and
        // is not written twice.
        QTest::newRow("type kept in place")
            << QByteArray(R"({"type":"x","op":"hangup","call_id":"k"})")
            << QByteArray(R"({"type":"call","op":"hangup","call_id":"k"})");
    }
    void outgoingCall()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, sent);
        const Json original = json::parse(frame);
        QCOMPARE(json::dump(rf::outgoingCall(original)), sent);
        // The input is dumped again to show that the call works on a copy and leaves the caller's
        // frame without the added or changed type.
        QCOMPARE(json::dump(original), frame);
    }

    // The delay doubles from 2 s and stops at 30 s: attempt 4 gives 16, attempt 5 would give 32
    // and is held to 30, and attempt 6 stays there.
    void retryDelay_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("seconds");
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("2") << 2 << 4;
        QTest::newRow("3") << 3 << 8;
        QTest::newRow("4") << 4 << 16;
        QTest::newRow("5") << 5 << 30;
        QTest::newRow("6") << 6 << 30;
    }
    void retryDelay()
    {
        QFETCH(int, attempt);
        QFETCH(int, seconds);
        // The 999 ms come on top after the cap, so attempt 5 waits 30999 ms and not 30000.
        QCOMPARE(Realtime::retryDelay(attempt, 1000ms, 999ms), std::chrono::milliseconds(seconds * 1000 + 999));
    }
};

VARNEL_TEST(TestRealtimeFrame)
#include "test_realtime_frame.moc"
