// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser_offers.h"
#include "media/sdp_codecs.h"
#include "test_registry.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<int>)

class TestOfferedPayloads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picksOpusAndVp8ByName_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<std::optional<int>>("opus");
        QTest::addColumn<std::optional<int>>("vp8");
        QTest::addColumn<bool>("videoOffered");
        for (const browser_offers::Row &row : browser_offers::rows())
            QTest::newRow(row.name) << row.sdp << row.opus << row.vp8 << row.videoOffered;
    }
    void picksOpusAndVp8ByName()
    {
        QFETCH(QString, sdp);
        QFETCH(std::optional<int>, opus);
        QFETCH(std::optional<int>, vp8);
        QFETCH(bool, videoOffered);
        const media::OfferedPayloads offered = media::offeredPayloads(sdp);
        QCOMPARE(offered.opus, opus);
        QCOMPARE(offered.vp8, vp8);
        QCOMPARE(offered.videoOffered, videoOffered);
    }

    // The whole reading of one m-line: order kept, names, rates, channels and fmtp as written.
    void readsEveryFormatOfAnMLine()
    {
        using browser_offers::offerText;
        const auto sections = media::mediaSections(offerText({ browser_offers::firefoxAudio(), browser_offers::chromeVideo() }));
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections[0].kind, QStringLiteral("audio"));
        const QList<media::SdpCodec> audio {
            { 109, QStringLiteral("opus"), 48000, 2, QStringLiteral("maxplaybackrate=48000;stereo=1;useinbandfec=1") },
            { 9, QStringLiteral("G722"), 8000, 1, QString() },
            { 0, QStringLiteral("PCMU"), 8000, 0, QString() },
            { 8, QStringLiteral("PCMA"), 8000, 0, QString() },
            { 101, QStringLiteral("telephone-event"), 8000, 0, QStringLiteral("0-15") },
        };
        QCOMPARE(sections[0].codecs, audio);
        QCOMPARE(sections[1].kind, QStringLiteral("video"));
        QCOMPARE(sections[1].codecs.size(), 10);
        QCOMPARE(sections[1].codecs[1], (media::SdpCodec { 97, QStringLiteral("rtx"), 90000, 0, QStringLiteral("apt=96") }));
        QCOMPARE(sections[1].codecs[6].name, QStringLiteral("AV1"));
        QVERIFY(!sections[1].disabled);
        QCOMPARE(sections[1].direction, QStringLiteral("sendrecv"));
    }
};

VARNEL_TEST(TestOfferedPayloads)
#include "test_offered_payloads.moc"
