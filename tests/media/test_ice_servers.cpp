// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ice_servers.h"
#include "test_registry.h"

#include <QTest>

class TestIceServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translation_data()
    {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QStringList>("turn");
        QTest::newRow("none") << R"({"iceServers": []})" << QString() << QStringList();
        QTest::newRow("no list") << R"({"iceServers": {"urls": "stun:a.example:3478"}})" << QString() << QStringList();
        QTest::newRow("not an object") << R"([1, 2])" << QString() << QStringList();
        QTest::newRow("one STUN, the second dropped")
            << R"({"iceServers": [{"urls": "stun:a.example:3478"}, {"urls": ["stun:b.example"]}]})"
            << QStringLiteral("stun://a.example:3478") << QStringList();
        QTest::newRow("TURN with credentials encoded")
            << R"({"iceServers": [{"urls": ["turn:t.example:3478?transport=udp", "turns:t.example:5349?transport=tcp"], "username": "16000:u@x", "credential": "p/w+d:"}]})"
            << QString()
            << QStringList { QStringLiteral("turn://16000%3Au%40x:p%2Fw%2Bd%3A@t.example:3478?transport=udp"),
                             QStringLiteral("turns://16000%3Au%40x:p%2Fw%2Bd%3A@t.example:5349?transport=tcp") };
        QTest::newRow("TURN without credentials skipped") << R"({"iceServers": [{"urls": "turn:t.example"}]})" << QString() << QStringList();
        QTest::newRow("an address literal") << R"({"iceServers": [{"urls": "stun:[2001:db8::1]:3478"}]})"
                                            << QStringLiteral("stun://[2001:db8::1]:3478") << QStringList();
        QTest::newRow("wrong shapes skipped")
            << R"({"iceServers": [7, {"urls": 5}, {"urls": "stun:a b"}, {"urls": "http://x"}, {"urls": "stun:x/y"}, {"urls": "turn:t", "username": 1, "credential": "c"}]})"
            << QString() << QStringList();
    }
    void translation()
    {
        QFETCH(QString, configuration);
        QFETCH(QString, stun);
        QFETCH(QStringList, turn);
        const auto urls = media::iceServerUrls(Json::parse(configuration.toStdString()));
        QCOMPARE(urls.stun, stun);
        QCOMPARE(urls.turn, turn);
    }
};

VARNEL_TEST(TestIceServers)
#include "test_ice_servers.moc"
