// SPDX-License-Identifier: GPL-3.0-or-later
// Frames a peer or a server in between may send on purpose: each changes nothing or ends the
// call failed, and never reaches the media layer unchecked.
#include "call_scene.h"
#include "calls/remote_call_input.h"
#include "test_registry.h"

#include <QTest>

using namespace call_test;

namespace {

// Takes sdp and type as Json rather than strings, so a row can put a number or an object where a
// text belongs. With the defaults it is the data of a plain voice offer.
Json offerData(Json sdp, Json type = "offer")
{
    return Json{{"sdp", std::move(sdp)}, {"type", std::move(type)}, {"video", false}};
}

// The default mid and index name the first m-line, so a row that passes only a line tests that
// line alone. All three are Json so that each can be given the wrong type.
Json candidate(Json line, Json mid = "0", Json index = 0)
{
    return Json{{"candidate", std::move(line)}, {"sdpMid", std::move(mid)}, {"sdpMLineIndex", std::move(index)}};
}

const char *hostLine = "candidate:7 1 UDP 2130706431 127.0.0.1 4100 typ host";

// Alice has called Bob and has his answer: candidates go straight to the peer connection.
void connecting(Scene &s)
{
    s.call();
    s.answer();
}

} // namespace

// Most tests come as a pair: Qt Test runs the slot ending in _data first, then the slot of the
// same name once for each row. Each run builds its own Scene, so nothing a bad frame leaves behind
// reaches the next row.
class TestHostileCallFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offersThatNeverRing_data()
    {
        QTest::addColumn<Json>("frame");
        Scene s;
        // The well-formed frame all rows start from. The two helpers below change a copy of it, so
        // a row differs from a good offer in one key and its refusal can be put down to that key.
        const Json good = s.frame(QStringLiteral("offer"), offerData("v=0\r\n"));
        auto without = [&](const char *key) { Json f = good; f.erase(key); return f; };
        auto with = [&](const char *key, Json value) { Json f = good; f[key] = std::move(value); return f; };
        QTest::newRow("no call_id") << without("call_id");
        QTest::newRow("empty call_id") << with("call_id", "");
        QTest::newRow("call_id a number") << with("call_id", 7);
        QTest::newRow("no from") << without("from");
        QTest::newRow("from null") << with("from", nullptr);
        QTest::newRow("data a text") << with("data", "v=0");
        QTest::newRow("no data") << without("data");
        QTest::newRow("sdp a number") << with("data", offerData(42));
        QTest::newRow("sdp empty") << with("data", offerData(""));
        // The five characters of "v=0\r\n" come on top of a filler already as long as the limit,
        // so this text is five bytes over.
        QTest::newRow("sdp over 64 KiB")
            << with("data", offerData(json::fromQString(QStringLiteral("v=0\r\n") + QString(remote_call_input::maxSdpBytes, u'a'))));
        QTest::newRow("type answer") << with("data", offerData("v=0\r\n", "answer"));
        QTest::newRow("type missing") << with("data", Json{{"sdp", "v=0\r\n"}});
        QTest::newRow("op a number") << with("op", 1);
        // Json::array is spelled out because braces around a single value may give a copy of that
        // value instead of an array holding it.
        QTest::newRow("an array") << Json::array({good});
        QTest::newRow("a text") << Json("offer");
        QTest::newRow("null") << Json();
    }

    void offersThatNeverRing()
    {
        QFETCH(Json, frame);
        Scene s;
        s.deliver(frame);
        QVERIFY(!s.me.call());
        // Refusing is silent: no busy or hangup goes back to the sender.
        QVERIFY(s.me.signalling->sent.isEmpty());
        QVERIFY(s.me.tones.log.isEmpty());
    }

    // Counterpart of the 64 KiB row above: a text of exactly maxSdpBytes still rings, so the limit
    // is inclusive.
    void offerAtTheSizeBoundRings()
    {
        Scene s;
        QString sdp = QStringLiteral("v=0\r\n");
        // The filler is shortened by the five characters already there. All of it is ASCII, so the
        // QString length equals the byte count after conversion.
        sdp += QString(remote_call_input::maxSdpBytes - sdp.size(), u'a');
        s.deliver(s.frame(QStringLiteral("offer"), offerData(json::fromQString(sdp))));
        QVERIFY(s.me.call());
    }

    void candidates_data()
    {
        QTest::addColumn<Json>("data");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a host candidate") << candidate(hostLine) << true;
        QTest::newRow("with the a= prefix") << candidate(std::string("a=") + hostLine) << true;
        QTest::newRow("IPv6") << candidate("candidate:7 1 UDP 2130706431 ::1 4100 typ host") << true;
        // A bad sdpMid is only left out, while a bad sdpMLineIndex in the rows below refuses the
        // whole candidate.
        QTest::newRow("sdpMid a number: taken without it") << candidate(hostLine, 5) << true;
        // From here to the octet row the address is not a full numeric one. Only literal IPv4 and
        // IPv6 addresses are taken, so names are not passed on for lookup.
        QTest::newRow("a host name") << candidate("candidate:7 1 UDP 2130706431 peer.example.org 4100 typ host") << false;
        QTest::newRow("an mDNS name") << candidate("candidate:7 1 UDP 2130706431 5f1c2b9e-4a.local 4100 typ host") << false;
        QTest::newRow("a short IPv4 form") << candidate("candidate:7 1 UDP 2130706431 127.1 4100 typ host") << false;
        QTest::newRow("octet over 255") << candidate("candidate:7 1 UDP 2130706431 127.0.0.256 4100 typ host") << false;
        // The 1024 filler characters alone reach 1 KiB, and the host line before them puts the
        // text over it.
        QTest::newRow("over 1 KiB") << candidate(std::string(hostLine) + " generation 0 ufrag " + std::string(1024, 'x')) << false;
        QTest::newRow("not a candidate line") << candidate("m=audio 9 UDP/TLS/RTP/SAVPF 111") << false;
        QTest::newRow("too few fields") << candidate("candidate:7 1 UDP 2130706431 127.0.0.1") << false;
        QTest::newRow("candidate a number") << candidate(17) << false;
        QTest::newRow("empty candidate") << candidate("") << false;
        // Index 0 is taken in the rows above and 1 is refused here: the answered call has a single
        // m-line, and indexes count from 0.
        QTest::newRow("sdpMLineIndex beyond the m-lines") << candidate(hostLine, "0", 1) << false;
        QTest::newRow("sdpMLineIndex negative") << candidate(hostLine, "0", -1) << false;
        // Converted to an integer, 0.5 would become 0, a valid index, so the number's type has to
        // be checked before its value.
        QTest::newRow("sdpMLineIndex a fraction") << candidate(hostLine, "0", 0.5) << false;
        QTest::newRow("sdpMLineIndex a text") << candidate(hostLine, "0", "0") << false;
        QTest::newRow("sdpMLineIndex missing") << Json{{"candidate", hostLine}, {"sdpMid", "0"}} << false;
        // The low 32 bits of 2^40 are all zero. Narrowed to a 32-bit int before the range check,
        // it would pass as index 0.
        QTest::newRow("sdpMLineIndex huge") << candidate(hostLine, "0", int64_t(1) << 40) << false;
        QTest::newRow("data an array") << Json::array({candidate(hostLine)}) << false;
    }

    void candidates()
    {
        QFETCH(Json, data);
        QFETCH(bool, taken);
        Scene s;
        // Without the answer the candidate would wait in the queue, and the count below would be 0
        // for good ones too.
        connecting(s);
        s.deliver(s.frame(QStringLiteral("ice"), data));
        QCOMPARE(s.me.connection()->addedCandidates.size(), taken ? 1 : 0);
        // A refused candidate costs only itself; the call goes on connecting.
        QCOMPARE(s.me.call()->state(), CallState::Connecting);
    }

    // Queued ones are checked against the m-lines when the description comes.
    void queuedCandidateBeyondTheMLinesDropped()
    {
        Scene s;
        s.call();
        // The bad candidate goes first, so the test also shows that dropping it does not stop the
        // rest of the queue from being added.
        s.deliver(s.frame(QStringLiteral("ice"), candidate(hostLine, "1", 1)));
        s.deliver(s.frame(QStringLiteral("ice"), candidate(hostLine, "0", 0)));
        s.answer();
        QCOMPARE(s.me.connection()->addedCandidates.size(), 1);
        QCOMPARE(s.me.connection()->addedCandidates.first().sdpMLineIndex, 0);
    }

    void atMostAHundredCandidates()
    {
        Scene s;
        connecting(s);
        // One frame more than the limit. The candidates are all identical and the full limit is
        // still expected, so repeats are not merged and each one counts.
        for (int i = 0; i < remote_call_input::maxCandidatesPerCall + 1; ++i)
            s.me.signalling->deliver(s.frame(QStringLiteral("ice"), candidate(hostLine)));
        settle();
        QCOMPARE(s.me.connection()->addedCandidates.size(), remote_call_input::maxCandidatesPerCall);
    }

    void badAnswers_data()
    {
        QTest::addColumn<Json>("data");
        QTest::addColumn<CallState>("state");
        QTest::newRow("sdp over 64 KiB")
            << offerData(json::fromQString(QStringLiteral("v=0\r\n") + QString(remote_call_input::maxSdpBytes, u'a')), "answer")
            << CallState::Outgoing;
        // Outgoing means the answer was refused as a frame and the call still waits for a proper
        // one.
        QTest::newRow("type offer") << offerData("v=0\r\n", "offer") << CallState::Outgoing;
        QTest::newRow("sdp an object") << offerData(Json::object(), "answer") << CallState::Outgoing;
        // Readable frame, unreadable description: that frame's handling ends, the call waits.
        QTest::newRow("not a description") << offerData("hello", "answer") << CallState::Connecting;
    }

    void badAnswers()
    {
        QFETCH(Json, data);
        QFETCH(CallState, state);
        Scene s;
        s.call();
        s.deliver(s.frame(QStringLiteral("answer"), data));
        QCOMPARE(s.me.call()->state(), state);
        // Holds in the Connecting row too: the state moves on with a readable answer frame, even
        // though its description could not be set.
        QVERIFY(!s.me.call()->remoteSet());
        // The user can still hang up.
        s.hangup();
        QCOMPARE(s.me.call()->reason(), CallEnd::Hangup);
    }

    void badRenegotiations_data()
    {
        QTest::addColumn<Json>("data");
        QTest::addColumn<CallState>("state");
        QTest::newRow("re-offer over 64 KiB")
            << Json{{"sdp", json::fromQString(QStringLiteral("v=0\r\n") + QString(remote_call_input::maxSdpBytes, u'a'))},
                    {"type", "offer"}, {"video", true}, {"renegotiate", true}}
            << CallState::Active;
        QTest::newRow("re-offer of type answer")
            << Json{{"sdp", "v=0\r\n"}, {"type", "answer"}, {"video", true}, {"renegotiate", true}} << CallState::Active;
        // It names no fingerprint, so not the one the call was checked against.
        QTest::newRow("re-offer not a description")
            << Json{{"sdp", "hello"}, {"type", "offer"}, {"video", true}, {"renegotiate", true}} << CallState::Ended;
    }

    void badRenegotiations()
    {
        QFETCH(Json, data);
        QFETCH(CallState, state);
        Scene s;
        s.offer();
        s.accept();
        s.up();
        // Taken once the call is up, so the frames of the normal setup are not counted and
        // anything sent in reply to the bad ones shows.
        const int sent = s.me.signalling->sent.size();
        s.deliver(s.frame(QStringLiteral("offer"), data));
        // The same text is tried again as a renegotiation answer, so each row covers both
        // directions.
        s.deliver(s.frame(QStringLiteral("answer"), Json{{"sdp", data["sdp"]}, {"type", "answer"}, {"renegotiate", true}}));
        QCOMPARE(s.me.call()->state(), state);
        // Each re-offer announces video, so a true here would mean its flag was applied although
        // its description was refused.
        QVERIFY(!s.me.call()->remoteVideo());
        // Also holds for the row that ends the call: no hangup frame goes out for it.
        QCOMPARE(s.me.signalling->sent.size(), sent);
    }

    // A renegotiation offer for no live call never starts one.
    void renegotiationNeverRings()
    {
        Scene s;
        // A real description from the far peer connection, so the renegotiate flag is what keeps
        // this offer from ringing and not a malformed text.
        const auto description = QCoro::waitFor(s.far.createOffer());
        s.deliver(s.frame(QStringLiteral("offer"),
                          Json{{"sdp", json::fromQString(description.sdp)}, {"type", "offer"}, {"video", true}, {"renegotiate", true}}));
        QVERIFY(!s.me.call());
        QVERIFY(s.me.signalling->sent.isEmpty());
    }
};

VARNEL_TEST(TestHostileCallFrames)
#include "test_hostile_call_frames.moc"
