// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "browser_offers.h"
#include "loopback_call.h"
#include "media/sdp_codecs.h"
#include "media/dtls_certificate.h"
#include "media/gst_runtime.h"
#include "task_result.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Connecting over loopback takes about a second; these bound a failure, not the speed.
constexpr int connectTimeoutMs = 15000;

QString fingerprintIn(const QString &sdp)
{
    static const QRegularExpression line(QStringLiteral("a=fingerprint:sha-256 ([0-9A-Fa-f:]+)"));
    return line.match(sdp).captured(1).toUpper();
}

int mediaLines(const QString &sdp)
{
    return int(sdp.count(QStringLiteral("\r\nm=")));
}

QString withoutLines(QString sdp, const QString &prefix)
{
    QStringList kept;
    for (const QString &line : sdp.split(QStringLiteral("\r\n"))) {
        if (!line.startsWith(prefix))
            kept.append(line);
    }
    return kept.join(QStringLiteral("\r\n"));
}

} // namespace

class TestPeerConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void audioFlowsBothWaysAndADisabledTrackFallsSilent()
    {
        LoopbackCall call;
        call.addAudio();
        call.negotiate(call.a, call.b);
        QTRY_VERIFY_WITH_TIMEOUT(call.connected(), connectTimeoutMs);
        QVERIFY2(call.candidateErrors.isEmpty(), qPrintable(call.candidateErrors.join(u' ')));
        QTRY_VERIFY_WITH_TIMEOUT(call.a.peer->remoteAudioLevel() > -40, connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(call.b.peer->remoteAudioLevel() > -40, connectTimeoutMs);
        // The packet count the call logic watches for a silent peer keeps rising.
        const quint64 packets = resultOf(call.a.peer->receivedPacketCount()).value_or(0);
        QVERIFY(packets > 0);
        QTRY_VERIFY(resultOf(call.a.peer->receivedPacketCount()).value_or(0) > packets);

        call.a.local->audioTracks().first()->setEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(call.b.peer->remoteAudioLevel() < -60, 1000);
        QVERIFY(call.a.peer->remoteAudioLevel() > -40);
        call.a.local->audioTracks().first()->setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(call.b.peer->remoteAudioLevel() > -40, connectTimeoutMs);
    }

    void eachEndSeesThePeersOwnCertificate()
    {
        QStringList seen;
        for (int round = 0; round < 2; ++round) {
            LoopbackCall call;
            call.addAudio();
            call.negotiate(call.a, call.b);
            QTRY_VERIFY_WITH_TIMEOUT(call.connected(), connectTimeoutMs);
            for (const auto *end : { &call.a, &call.b }) {
                const QString pem = end->peer->remoteCertificatePem();
                QVERIFY(pem.startsWith(u"-----BEGIN CERTIFICATE-----"));
                const QString fingerprint = media::certificateFingerprint(pem);
                QCOMPARE(fingerprint, fingerprintIn(end->peer->remoteDescription()->sdp));
                QVERIFY(fingerprint != fingerprintIn(end->peer->localDescription()->sdp));
                QVERIFY2(!seen.contains(fingerprint), "a certificate was used twice");
                seen.append(fingerprint);
            }
        }
        QCOMPARE(seen.size(), 4);
    }

    void videoAddedLaterFlowsAfterARenegotiationEitherWay()
    {
        LoopbackCall call;
        call.addAudio();
        call.negotiate(call.a, call.b);
        QTRY_VERIFY_WITH_TIMEOUT(call.connected(), connectTimeoutMs);

        // The caller turns video on and offers again.
        call.addVideo(call.a);
        call.negotiate(call.a, call.b);
        QTRY_VERIFY_WITH_TIMEOUT(*call.b.remoteFrames > 5, connectTimeoutMs);
        QCOMPARE(mediaLines(call.b.peer->remoteDescription()->sdp), 2);

        // The callee turns video on and offers: a third m-line, the callee's own.
        call.addVideo(call.b);
        call.negotiate(call.b, call.a);
        QCOMPARE(mediaLines(call.a.peer->remoteDescription()->sdp), 3);
        QTRY_VERIFY_WITH_TIMEOUT(*call.a.remoteFrames > 5, connectTimeoutMs);
        QVERIFY(call.connected());
        QVERIFY(call.a.peer->remoteAudioLevel() > -40);
    }

    void closingLeavesNoPipeline()
    {
        {
            LoopbackCall call;
            call.addAudio();
            call.addVideo(call.a);
            call.negotiate(call.a, call.b);
            QTRY_VERIFY_WITH_TIMEOUT(call.connected(), connectTimeoutMs);
            QVERIFY(media::livePipelines() >= 5);
            call.hangUp();
            // Closed, a connection answers no more operations.
            QCOMPARE(outcomeOf(call.a.peer->createOffer()), QStringLiteral("MediaError(closed)"));
        }
        QTRY_COMPARE(media::livePipelines(), 0);
    }

    void badDescriptionsAreRefused_data()
    {
        QTest::addColumn<QString>("mangle");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("outcome");
        const QString badSdp = QStringLiteral("MediaError(bad_sdp)");
        QTest::newRow("not SDP") << QStringLiteral("garbage") << QStringLiteral("offer") << badSdp;
        QTest::newRow("empty") << QStringLiteral("empty") << QStringLiteral("offer") << badSdp;
        QTest::newRow("no media") << QStringLiteral("no media") << QStringLiteral("offer") << badSdp;
        QTest::newRow("no fingerprint") << QStringLiteral("no fingerprint") << QStringLiteral("offer") << badSdp;
        QTest::newRow("no ICE credentials") << QStringLiteral("no ice") << QStringLiteral("offer") << badSdp;
        QTest::newRow("no mid") << QStringLiteral("no mid") << QStringLiteral("offer") << badSdp;
        QTest::newRow("over 64 KiB") << QStringLiteral("long") << QStringLiteral("offer") << badSdp;
        QTest::newRow("17 m-lines") << QStringLiteral("many media") << QStringLiteral("offer") << badSdp;
        QTest::newRow("unknown type") << QStringLiteral("none") << QStringLiteral("pranswer") << badSdp;
        // Well formed, but out of turn: webrtcbin itself says no.
        QTest::newRow("an answer without an offer") << QStringLiteral("none") << QStringLiteral("answer")
                                                    << QStringLiteral("MediaError(refused)");
    }
    void badDescriptionsAreRefused()
    {
        QFETCH(QString, mangle);
        QFETCH(QString, type);
        QFETCH(QString, outcome);
        LoopbackCall call;
        call.addAudio();
        const QString sdp = resultOf(call.a.peer->createOffer()).sdp;
        QString bad = sdp;
        if (mangle == u"garbage")
            bad = QStringLiteral("v=0\r\nthis is no description\r\n\x01\x02");
        else if (mangle == u"empty")
            bad.clear();
        else if (mangle == u"no media")
            bad = sdp.left(sdp.indexOf(QStringLiteral("m=")));
        else if (mangle == u"no fingerprint")
            bad = withoutLines(sdp, QStringLiteral("a=fingerprint"));
        else if (mangle == u"no ice")
            bad = withoutLines(sdp, QStringLiteral("a=ice-ufrag"));
        else if (mangle == u"no mid")
            bad = withoutLines(sdp, QStringLiteral("a=mid"));
        else if (mangle == u"many media")
            bad = sdp + sdp.mid(sdp.indexOf(QStringLiteral("m="))).repeated(16);
        else if (mangle == u"long")
            bad = sdp + QStringLiteral("a=x-pad:") + QString(64 * 1024, u'x') + QStringLiteral("\r\n");
        QCOMPARE(outcomeOf(call.b.peer->setRemoteDescription({ bad, type })), outcome);

        // Nothing was lost: the right offer still makes a call.
        call.negotiate(call.a, call.b);
        QTRY_VERIFY_WITH_TIMEOUT(call.connected(), connectTimeoutMs);
    }

    // A browser's offer answered with its own numbers for Opus and VP8, whatever else it lists
    // and in whatever order; an offer we cannot send to is refused before webrtcbin sees it,
    // and the connection still answers a good one.
    void answersBrowserOffersWithTheirPayloadNumbers_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("opus");
        QTest::addColumn<int>("vp8");
        QTest::addColumn<QString>("outcome");
        for (const browser_offers::Row &row : browser_offers::rows()) {
            if (!row.outcome.isEmpty())
                QTest::newRow(row.name) << row.sdp << row.camera << row.opus.value_or(-1) << row.vp8.value_or(-1) << row.outcome;
        }
    }
    void answersBrowserOffersWithTheirPayloadNumbers()
    {
        QFETCH(QString, sdp);
        QFETCH(bool, camera);
        QFETCH(int, opus);
        QFETCH(int, vp8);
        QFETCH(QString, outcome);
        LoopbackCall call;
        call.addAudio();
        if (camera)
            call.addVideo(call.b);
        QCOMPARE(outcomeOf(call.b.peer->setRemoteDescription({ sdp, QStringLiteral("offer") })), outcome);
        if (outcome != u"done") {
            QVERIFY(!call.b.peer->remoteDescription());
            call.negotiate(call.a, call.b);
            QTRY_VERIFY_WITH_TIMEOUT(call.connected(), connectTimeoutMs);
            return;
        }
        const webrtc::SessionDescription answer = resultOf(call.b.peer->createAnswer());
        const auto offered = media::mediaSections(sdp);
        const auto answered = media::mediaSections(answer.sdp);
        QCOMPARE(answered.size(), offered.size());
        for (int i = 0; i < answered.size(); ++i) {
            const media::SdpMediaSection &section = answered[i];
            QCOMPARE(section.kind, offered[i].kind);
            if (section.disabled)
                continue;
            const QString first = section.codecs.value(0).name.toUpper();
            if (section.kind == u"audio") {
                QCOMPARE(first, QStringLiteral("OPUS"));
                QCOMPARE(section.codecs.first().payloadType, opus);
                QCOMPARE(section.codecs.first().channels, 2);
            } else if (camera || first == u"VP8") {
                QCOMPARE(first, QStringLiteral("VP8"));
                QCOMPARE(section.codecs.first().payloadType, vp8);
            }
            // Our own track sends on the m-line of its kind; the peer's video only comes in
            // without a camera here.
            const bool sends = section.kind == u"audio" || camera;
            QCOMPARE(section.direction, sends ? QStringLiteral("sendrecv") : QStringLiteral("recvonly"));
        }
    }

    // Opus is always written with two channels ("opus/48000/2"): browsers match the codec by
    // name, clock rate and channel count, and take a bare "/48000" for one channel.
    void opusIsNamedWithTwoChannels()
    {
        LoopbackCall call;
        call.addAudio();
        const webrtc::SessionDescription offer = resultOf(call.a.peer->createOffer());
        const auto sections = media::mediaSections(offer.sdp);
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections[0].codecs.value(0).name.toUpper(), QStringLiteral("OPUS"));
        QCOMPARE(sections[0].codecs.value(0).channels, 2);

        QCOMPARE(outcomeOf(call.b.peer->setRemoteDescription(offer)), QStringLiteral("done"));
        const webrtc::SessionDescription answer = resultOf(call.b.peer->createAnswer());
        const auto answered = media::mediaSections(answer.sdp);
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered[0].codecs.value(0).channels, 2);
    }

    void badCandidatesAreRefused_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("mediaIndex");
        QTest::addColumn<QString>("outcome");
        const QString good = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host");
        QTest::newRow("a good one") << good << 0 << QStringLiteral("done");
        QTest::newRow("the SDP attribute form") << QStringLiteral("a=") + good << 0 << QStringLiteral("done");
        QTest::newRow("end of candidates") << QString() << 0 << QStringLiteral("done");
        QTest::newRow("a host name") << QStringLiteral("candidate:1 1 UDP 2015363327 peer.example 40000 typ host") << 0
                                     << QStringLiteral("MediaError(bad_candidate)");
        QTest::newRow("mDNS name") << QStringLiteral("candidate:1 1 UDP 2015363327 6d1e.local 40000 typ host") << 0
                                   << QStringLiteral("MediaError(bad_candidate)");
        QTest::newRow("not a candidate") << QStringLiteral("hello") << 0 << QStringLiteral("MediaError(bad_candidate)");
        QTest::newRow("too few fields") << QStringLiteral("candidate:1 1 UDP") << 0 << QStringLiteral("MediaError(bad_candidate)");
        QTest::newRow("no such m-line") << good << 7 << QStringLiteral("MediaError(bad_candidate)");
        QTest::newRow("negative m-line") << good << -1 << QStringLiteral("MediaError(bad_candidate)");
        QTest::newRow("over 1 KiB") << good + u' ' + QString(1100, u'x') << 0 << QStringLiteral("MediaError(bad_candidate)");
    }
    void badCandidatesAreRefused()
    {
        QFETCH(QString, candidate);
        QFETCH(int, mediaIndex);
        QFETCH(QString, outcome);
        LoopbackCall call;
        call.addAudio();
        const webrtc::IceCandidate ice { candidate, QStringLiteral("0"), mediaIndex };
        if (outcome == u"done" && !candidate.isEmpty())
            QCOMPARE(outcomeOf(call.b.peer->addIceCandidate(ice)), QStringLiteral("MediaError(no_remote_description)"));
        call.negotiate(call.a, call.b);
        QCOMPARE(outcomeOf(call.b.peer->addIceCandidate(ice)), outcome);
    }
};

VARNEL_TEST(TestPeerConnection)
#include "test_peer_connection.moc"
