// SPDX-License-Identifier: GPL-3.0-or-later
#include "calls/remote_call_input.h"
#include "test_registry.h"

#include <QTest>

// Checks how remote_call_input::hasVideoSection reads small SDP texts, with videoSection running
// once for each row that videoSection_data adds. Together the rows fix the rule: a video m-line
// counts when its port is not 0, or when the port is 0 and its own section says bundle-only.
class TestRemoteCallInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whether a peer's offer already has an m-line our camera can answer on.
    void videoSection_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<bool>("video");
        const QString audio = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n");
        QTest::newRow("voice only") << audio << false;
        QTest::newRow("video on a port") << audio + QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n") << true;
        // In SDP, port 0 normally turns a section down, but with bundle-only it means that the
        // section shares another one's transport.
        QTest::newRow("video bundle-only on port 0")
            << audio + QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=bundle-only\r\na=mid:1\r\n") << true;
        QTest::newRow("video turned down") << audio + QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n") << false;
        // An attribute belongs to the m-line above it. A search over the whole text would find
        // both parts and answer true.
        QTest::newRow("bundle-only on the audio line only")
            << QStringLiteral("v=0\r\nm=audio 0 UDP/TLS/RTP/SAVPF 111\r\na=bundle-only\r\nm=video 0 UDP/TLS/RTP/SAVPF 96\r\n") << false;
        QTest::newRow("video first, LF only") << QStringLiteral("v=0\nm=video 9 UDP/TLS/RTP/SAVPF 96\nm=audio 9 UDP/TLS/RTP/SAVPF 111\n")
                                             << true;
        // Here the m=video text stands in mid-line, so a plain substring search would be fooled.
        QTest::newRow("a video line inside an attribute") << audio + QStringLiteral("a=x-note:m=video 9\r\n") << false;
    }
    void videoSection()
    {
        QFETCH(QString, sdp);
        QFETCH(bool, video);
        QCOMPARE(remote_call_input::hasVideoSection(sdp), video);
    }
};

VARNEL_TEST(TestRemoteCallInput)
#include "test_remote_call_input.moc"
