// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_client.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTest>

// Follows a session on the test server from the TLS handshake and sign-in, through token refresh,
// to its end by log-out or revocation. Each test has a server of its own. Registration and login
// go through the API in the tests about them; the others start from accounts that the server
// object creates, which already hold an access and a refresh token. Whether a session is alive is
// mainly read from a request for /api/v1/me with its bearer: 200 while it lasts, 401 once it is
// over.
class TestServerAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsFastAndSpeaksTls()
    {
        QElapsedTimer timer;
        // Started before the server is constructed, so the limit covers its whole start-up. Nearly
        // every test here starts at least one server, and a slow start would be paid each time.
        timer.start();
        TestServer server;
        QVERIFY2(timer.elapsed() < 1000, "a fresh server must start well under a second");
        ServerClient client(server);
        const ServerReply reply = client.send("GET", QStringLiteral("/api/v1/info"));
        QCOMPARE(reply.error, QNetworkReply::AuthenticationRequiredError);
        // The request carries no bearer, so 401 is the right answer. It also proves that the TLS
        // handshake went through, since a status can only arrive after it.
        QCOMPARE(reply.status, 401);
        QCOMPARE(reply.errorCode(), QStringLiteral("unauthorized"));
    }

    void untrustedClientIsRefused()
    {
        TestServer server;
        // A plain manager is used because ServerClient would put the test server's own TLS
        // settings on the request.
        QNetworkAccessManager nam;
        QNetworkRequest request(server.url(QStringLiteral("/api/v1/info")));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration(); // system CAs only
        request.setSslConfiguration(tls);
        QNetworkReply *reply = nam.get(request);
        QTRY_VERIFY(reply->isFinished());
        // The connection ends during the handshake, before any HTTP is exchanged. A 401 for this
        // same path would mean that the client had accepted the certificate.
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        // The access manager leaves its replies to the caller, so this one is deleted by hand.
        delete reply;
    }

    void registerThenLoginAndMe()
    {
        TestServer server;
        ServerClient client(server);
        const Json registration{{"username", "alice"},     {"password", "pw 1"}, {"device_name", "desk"},
                                {"platform", "windows"},   {"display_name", "Alice A."}};
        const ServerReply reg = client.send("POST", QStringLiteral("/api/v1/auth/register"), registration);
        QCOMPARE(reg.status, 200);
        QCOMPARE(jtext(reg.json["user"]["username"]), QStringLiteral("alice"));
        QCOMPARE(jtext(reg.json["user"]["display_name"]), QStringLiteral("Alice A."));
        // Device numbers count up within the account: registering makes device 1, and the login
        // below makes device 2.
        QCOMPARE(reg.json["device"]["device_number"].get<int64_t>(), 1);

        const Json login{{"username", "alice"}, {"password", "pw 1"}, {"device_name", "laptop"}, {"platform", "windows"}};
        const ServerReply in = client.send("POST", QStringLiteral("/api/v1/auth/login"), login);
        QCOMPARE(in.status, 200);
        QCOMPARE(jtext(in.json["user"]["id"]), jtext(reg.json["user"]["id"]));
        QCOMPARE(in.json["device"]["device_number"].get<int64_t>(), 2);
        // Signing in to the same account gives a new device each time, not the one made at
        // registration.
        QVERIFY(in.json["device"]["id"] != reg.json["device"]["id"]);

        // Taken from the login, not from the registration, so the request below must be logged
        // under the second device.
        const QByteArray bearer = "Bearer " + QByteArray::fromStdString(in.json["access_token"].get<std::string>());
        const ServerReply me = client.send("GET", QStringLiteral("/api/v1/me"), nullptr, bearer);
        QCOMPARE(me.status, 200);
        QCOMPARE(jtext(me.json["user"]["id"]), jtext(reg.json["user"]["id"]));
        // Nothing has been set on this account yet, so these are the defaults of a new one.
        QCOMPARE(jtext(me.json["settings"]["last_seen_privacy"]), QStringLiteral("everybody"));
        QCOMPARE(me.json["settings"]["cloud_password"].get<bool>(), false);
        // value(0) gives a default entry if no such request was logged, so the comparison fails
        // instead of reading past the end of the list.
        QCOMPARE(server.requestsTo("GET", QStringLiteral("/api/v1/me")).value(0).deviceId,
                 QString::fromStdString(in.json["device"]["id"].get<std::string>()));
    }

    void signInErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("cloud"); // "-" for none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");
        const QString login = QStringLiteral("/api/v1/auth/login");
        const QString reg = QStringLiteral("/api/v1/auth/register");
        QTest::newRow("wrong password") << login << "bob" << "nope" << "-" << 401 << "bad_credentials" << "";
        // Same status and code as for a wrong password, so the answer does not reveal which names
        // exist.
        QTest::newRow("unknown user") << login << "zed" << "secret" << "-" << 401 << "bad_credentials" << "";
        // "secret" is the password of accounts made with createAccount, so this row and the next
        // get past the first check and reach the cloud password.
        QTest::newRow("cloud required") << login << "carol" << "secret" << "-" << 403 << "cloud_password_required"
                                        << "pet";
        QTest::newRow("cloud wrong") << login << "carol" << "secret" << "cat" << 403 << "bad_cloud_password" << "pet";
        // Matches the existing "bob" only after the outer spaces are dropped and the case is
        // ignored.
        QTest::newRow("name taken") << reg << " Bob " << "x" << "-" << 409 << "username_taken" << "";
        QTest::newRow("bad name") << reg << "a b" << "x" << "-" << 400 << "invalid_username" << "";
        QTest::newRow("empty password") << reg << "dave" << "" << "-" << 400 << "weak_password" << "";
    }
    void signInErrors()
    {
        QFETCH(QString, path);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, cloud);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, hint);
        TestServer server;
        // Bob has no cloud password; carol has "dog" with the hint "pet". The rows rely on that
        // difference.
        server.createAccount(QStringLiteral("bob"));
        server.setCloudPassword(server.createAccount(QStringLiteral("carol")), QStringLiteral("dog"),
                                QStringLiteral("pet"));
        Json body{{"username", username.toStdString()},
                  {"password", password.toStdString()},
                  {"device_name", "desk"},
                  {"platform", "windows"}};
        // For "-" the member is left out altogether, which is a case of its own: without it the
        // code is cloud_password_required, with the wrong "cat" it is bad_cloud_password.
        if (cloud != QLatin1String("-"))
            body["cloud_password"] = cloud.toStdString();
        ServerClient client(server);
        const ServerReply reply = client.send("POST", path, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.errorCode(), code);
        // Rows with an empty hint do not check it, so they say nothing about the details of their
        // errors.
        if (!hint.isEmpty())
            QCOMPARE(jtext(reply.json["error"]["details"]["hint"]), hint);
    }

    // The counterpart of the two cloud rows above: with both passwords right, the login succeeds.
    void cloudPasswordLetsIn()
    {
        TestServer server;
        server.setCloudPassword(server.createAccount(QStringLiteral("carol")), QStringLiteral("dog"));
        ServerClient client(server);
        const Json body{{"username", "carol"}, {"password", "secret"}, {"device_name", "d"}, {"platform", "windows"},
                        {"cloud_password", "dog"}};
        QCOMPARE(client.send("POST", QStringLiteral("/api/v1/auth/login"), body).status, 200);
    }

    void refreshRotatesThePair()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        ServerClient client(server);
        const ServerReply renewed = client.send("POST", QStringLiteral("/api/v1/auth/refresh"),
                                                Json{{"refresh_token", alice.refreshToken.toStdString()}});
        QCOMPARE(renewed.status, 200);
        const QString access = QString::fromStdString(renewed.json["access_token"].get<std::string>());
        const QString refresh = QString::fromStdString(renewed.json["refresh_token"].get<std::string>());
        // Both tokens must change. If the refresh token stayed the same, using it once would not
        // spend it.
        QVERIFY(access != alice.accessToken);
        QVERIFY(refresh != alice.refreshToken);

        // The old pair is spent; the new one works.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer()).status, 401);
        const ServerReply reused = client.send("POST", QStringLiteral("/api/v1/auth/refresh"),
                                               Json{{"refresh_token", alice.refreshToken.toStdString()}});
        QCOMPARE(reused.status, 401);
        QCOMPARE(reused.errorCode(), QStringLiteral("invalid_refresh_token"));
        // Sent after the old refresh token was tried again, so it also shows that the failed
        // attempt did not end the renewed session.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, "Bearer " + access.toUtf8()).status, 200);
    }

    void expiredAccessStillRefreshes()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        // Called once alice's tokens exist. Her access token stops working, while the refresh
        // token must stay usable, or she would have to sign in again.
        server.expireAccessTokens();
        ServerClient client(server);
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer()).status, 401);
        const ServerReply renewed = client.send("POST", QStringLiteral("/api/v1/auth/refresh"),
                                                Json{{"refresh_token", alice.refreshToken.toStdString()}});
        QCOMPARE(renewed.status, 200);
        const QByteArray bearer = "Bearer " + QByteArray::fromStdString(renewed.json["access_token"].get<std::string>());
        // A token issued after the call is good again: expiry hits the tokens that existed then
        // and is not a lasting mode of the server.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, bearer).status, 200);
    }

    void refreshSwitches()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        ServerClient client(server);
        // One body serves all three requests, so the last one presents the very token that was
        // refused and stalled before.
        const Json body{{"refresh_token", alice.refreshToken.toStdString()}};
        server.setRefreshMode(RefreshMode::Refuse);
        QCOMPARE(client.send("POST", QStringLiteral("/api/v1/auth/refresh"), body).status, 401);
        server.setRefreshMode(RefreshMode::Stall);
        // A stalled refresh gets no answer, so the client's own time-out has to end it; 300 ms
        // replaces the usual 10 seconds to keep the test short. The time-out aborts the reply,
        // hence the cancelled error, and status stays 0 because no header came.
        const ServerReply stalled = client.send("POST", QStringLiteral("/api/v1/auth/refresh"), body, {}, 300);
        QCOMPARE(stalled.status, 0);
        QCOMPARE(stalled.error, QNetworkReply::OperationCanceledError);
        server.setRefreshMode(RefreshMode::Normal);
        // Neither switch spent the token.
        QCOMPARE(client.send("POST", QStringLiteral("/api/v1/auth/refresh"), body).status, 200);
    }

    void logoutAndRevocationEndTheSession()
    {
        TestServer server;
        const TestAccount desk = server.createAccount(QStringLiteral("alice"));
        const TestAccount laptop = server.addDevice(desk);
        ServerClient client(server);
        QCOMPARE(client.send("POST", QStringLiteral("/api/v1/auth/logout"), nullptr, laptop.bearer()).status, 200);
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, laptop.bearer()).status, 401);

        const TestAccount phone = server.addDevice(desk, QStringLiteral("phone"));
        const ServerReply list = client.send("GET", QStringLiteral("/api/v1/devices"), nullptr, desk.bearer());
        // The laptop has logged out but stays in the list: desk is 1, laptop 2 and phone 3, which
        // puts number 3 at index 2.
        QCOMPARE(list.json["devices"].size(), size_t(3));
        QCOMPARE(list.json["devices"][2]["device_number"].get<int64_t>(), 3);
        QCOMPARE(client.send("DELETE", QStringLiteral("/api/v1/devices/") + phone.deviceId, nullptr, desk.bearer()).status,
                 200);
        // Revocation takes effect at once, without waiting for the access token to expire.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, phone.bearer()).status, 401);
        const ServerReply renewed = client.send("POST", QStringLiteral("/api/v1/auth/refresh"),
                                                Json{{"refresh_token", phone.refreshToken.toStdString()}});
        // The refresh token has to die with the device, or the phone could fetch a new pair and
        // carry on.
        QCOMPARE(renewed.status, 401);
        // Another user's device cannot be revoked.
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        // The device exists, but the answer is 404, the same as for an unknown id, so it does not
        // give away that the id belongs to someone else.
        QCOMPARE(client.send("DELETE", QStringLiteral("/api/v1/devices/") + bob.deviceId, nullptr, desk.bearer()).status,
                 404);
    }
};

VARNEL_TEST(TestServerAuth)
#include "test_server_auth.moc"
