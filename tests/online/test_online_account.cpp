// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "repo/online/online_account.h"
#include "repo/online/online_auth.h"
#include "repo/online/tokens.h"
#include "test_registry.h"

#include <QTest>

// Fixes the text forms an online account depends on: the key made from its identity, its JSON, the
// JSON of the token pair and the body of a login request. Data functions supply rows, and the
// function of the same name without "_data" runs once per row; no server is involved and the tests
// share no state. Output is compared byte for byte, so field order and the presence of optional
// fields count as well.
class TestOnlineAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sha1Like_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // The text is signed hex, padded on the left to at least 16 characters with the sign
        // counted in. Sixteen digits plus a minus make 17 characters, while the 14 digits of the
        // third row plus the minus make 15, so one zero lands before the minus.
        QTest::newRow("negative, 17 characters") << "abc" << "-18e05de6fabea8b5";
        QTest::newRow("padded positive") << "aa" << "089c4307b54596b7";
        QTest::newRow("zeros before the minus") << "b0a" << "0-66d8e6ed4efb76";
        QTest::newRow("account text") << "https://example.org|u1|d1" << "-359a2b2a2f03d253";
        QTest::newRow("empty: the offset basis") << "" << "-340d631b7bdddcdb";
    }
    void sha1Like()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::sha1Like(text), key);
    }

    void jsonRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("computed key")
            << QByteArray("{\"server\":\"https://example.org\",\"user_id\":\"u1\",\"username\":\"ann\",\"device_id\":\"d1\",\"device_number\":3}")
            << "-359a2b2a2f03d253";
        // This key was made from a different server address and has to be taken as it stands; one
        // computed from this row's own server would not match.
        QTest::newRow("stored key")
            << QByteArray("{\"server\":\"https://new.example\",\"user_id\":\"u1\",\"username\":\"ann\",\"device_id\":\"d1\",\"device_number\":3,\"key\":\"-359a2b2a2f03d253\"}")
            << "-359a2b2a2f03d253";
    }
    void jsonRoundTrip()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        const OnlineAccount account = OnlineAccount::fromJson(json::parse(json));
        QCOMPARE(account.key(), key);
        // Equal bytes also show that toJson leaves out a key that was computed on reading and
        // writes one that was stored.
        QCOMPARE(json::dump(account.toJson()), json);
    }

    void movedToKeepsTheKey()
    {
        const OnlineAccount account(QStringLiteral("https://example.org"), QStringLiteral("u1"), QStringLiteral("ann"),
                                    QStringLiteral("d1"), 3);
        const OnlineAccount moved = account.movedTo(QStringLiteral("https://new.example"));
        QCOMPARE(moved.server(), QStringLiteral("https://new.example"));
        QCOMPARE(moved.key(), account.key());
        QCOMPARE(OnlineAccount::fromJson(moved.toJson()).key(), account.key());
        // A second move keeps the first key, not one made from the intermediate address.
        QCOMPARE(moved.movedTo(QStringLiteral("https://third.example")).key(), account.key());
        const OnlineAccount otherDevice(QStringLiteral("https://example.org"), QStringLiteral("u1"),
                                        QStringLiteral("ann"), QStringLiteral("d2"), 4);
        // A second device of the same user on the same server gets its own key, since the device
        // id is part of the hashed text.
        QVERIFY(otherDevice.key() != account.key());
    }

    void badJsonIsATypeError_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("missing device_id") << QByteArray(R"({"server":"s","user_id":"u","username":"n","device_number":1})");
        QTest::newRow("number as text") << QByteArray(R"({"server":"s","user_id":"u","username":"n","device_id":"d","device_number":"1"})");
        QTest::newRow("key not text") << QByteArray(R"({"server":"s","user_id":"u","username":"n","device_id":"d","device_number":1,"key":5})");
        // This is valid JSON, so the error has to come from fromJson and not from the parser.
        QTest::newRow("not an object") << QByteArray("[1]");
    }
    void badJsonIsATypeError()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, OnlineAccount::fromJson(json::parse(json)));
    }

    void tokensJson()
    {
        const Tokens tokens{QStringLiteral("a1"), QStringLiteral("r1")};
        QCOMPARE(json::dump(tokens.toJson()), QByteArray(R"({"access":"a1","refresh":"r1"})"));
        QCOMPARE(Tokens::fromJson(tokens.toJson()), tokens);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, Tokens::fromJson(json::parse(R"({"access":"a1"})")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, Tokens::fromJson(json::parse(R"({"access":"a1","refresh":2})")));
    }

    void loginBody_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("sign-in")
            << false << false
            << QByteArray(R"({"username":"ann","password":" pw ","device_name":"Desk","platform":"windows"})");
        QTest::newRow("sign-in with cloud password")
            << false << true
            << QByteArray(R"({"username":"ann","password":" pw ","device_name":"Desk","platform":"windows","cloud_password":"c p"})");
        QTest::newRow("registration")
            << true << false
            << QByteArray(R"({"username":"ann","password":" pw ","device_name":"Desk","platform":"windows","display_name":"Ann B"})");
    }
    void loginBody()
    {
        QFETCH(bool, registering);
        QFETCH(bool, cloud);
        QFETCH(QByteArray, body);
        // The spaces around the username and the display name are dropped from the body, while
        // those in the password are kept. The display name is set for sign-in too, yet it is
        // expected in the body only when registering is true.
        LoginRequest request{QStringLiteral("https://example.org"), QStringLiteral("  ann "), QStringLiteral(" pw "),
                             QStringLiteral("Desk"), std::nullopt, QStringLiteral(" Ann B "), registering};
        if (cloud)
            request.cloudPassword = QStringLiteral("c p");
        QCOMPARE(json::dump(OnlineAuth::body(request)), body);
    }
};

VARNEL_TEST(TestOnlineAccount)
#include "test_online_account.moc"
