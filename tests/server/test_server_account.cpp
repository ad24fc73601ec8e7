// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/server_state.h"
#include "server_client.h"
#include "test_registry.h"

#include <QTest>

// Drives the test server's account endpoints with real requests: profile, avatars, last-seen
// privacy, cloud password, the answers a test can preset, and an account known to two servers.
// Each test starts its own server, creates its accounts there and sends requests under their
// bearers, so nothing carries over between tests. Where a reply cannot show an effect, or no
// request sets up the needed condition, the test reads or changes the server's state directly.
class TestServerAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileAndAvatarHistory()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        server.createDirectChat(alice, bob);
        ServerClient client(server);
        const ServerReply patched =
            client.send("PATCH", QStringLiteral("/api/v1/me"), Json{{"display_name", " Al "}, {"bio", "hi"}}, alice.bearer());
        // The name was sent with a space on either side and comes back trimmed.
        QCOMPARE(jtext(patched.json["display_name"]), QStringLiteral("Al"));
        // Bob made no request; the change to alice's profile reaches him as the newest entry in
        // his own event list.
        QCOMPARE(server.state().users.at(bob.userId).events.back().type, QStringLiteral("user.updated"));

        const ServerReply first = client.sendRaw("PUT", QStringLiteral("/api/v1/me/avatar"), "png-1", "image/png", alice.bearer());
        // The bodies are short texts, not real images. The flag is expected to follow the declared
        // type: false for image/png, true for image/gif.
        QCOMPARE(first.json["avatar_animated"].get<bool>(), false);
        const ServerReply second = client.sendRaw("PUT", QStringLiteral("/api/v1/me/avatar"), "gif-2", "image/gif", alice.bearer());
        QCOMPARE(second.json["avatar_animated"].get<bool>(), true);
        const QString userPath = QStringLiteral("/api/v1/users/") + alice.userId;
        // The path without an id gives the current avatar, which is the latest upload.
        QCOMPARE(client.send("GET", userPath + QStringLiteral("/avatar"), nullptr, bob.bearer()).body, QByteArray("gif-2"));
        const ServerReply history = client.send("GET", userPath + QStringLiteral("/avatars"), nullptr, bob.bearer());
        QCOMPARE(history.json["avatars"].size(), size_t(2));
        // The history runs from newest to oldest, so index 0 is the second upload.
        QCOMPARE(jtext(history.json["avatars"][0]["id"]), jtext(second.json["avatar_id"]));
        const QString firstId = jtext(first.json["avatar_id"]);
        // An older picture stays available under its own id after a newer one has replaced it.
        QCOMPARE(client.send("GET", userPath + QStringLiteral("/avatars/") + firstId, nullptr, bob.bearer()).body,
                 QByteArray("png-1"));

        // Deleting the current one falls back to the one before it; removing leaves none.
        const ServerReply afterDelete = client.send(
            "DELETE", QStringLiteral("/api/v1/me/avatars/") + jtext(second.json["avatar_id"]), nullptr, alice.bearer());
        QCOMPARE(jtext(afterDelete.json["avatar_id"]), firstId);
        const ServerReply removed = client.send("DELETE", QStringLiteral("/api/v1/me/avatar"), nullptr, alice.bearer());
        // With no avatar the member is left out of the answer, not sent as null.
        QVERIFY(!removed.json.contains("avatar_id"));
        QCOMPARE(client.send("GET", userPath + QStringLiteral("/avatar"), nullptr, bob.bearer()).status, 404);
        // A type that is not an image is refused with 400.
        QCOMPARE(client.sendRaw("PUT", QStringLiteral("/api/v1/me/avatar"), "x", "text/plain", alice.bearer()).status, 400);
    }

    void lastSeenPrivacy_data()
    {
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<bool>("contactSees");
        QTest::addColumn<bool>("strangerSees");
        QTest::newRow("everybody") << "everybody" << true << true;
        // The only row in which the two viewers differ: it shows that the setting looks at who is
        // asking.
        QTest::newRow("contacts") << "contacts" << true << false;
        QTest::newRow("nobody") << "nobody" << false << false;
    }
    void lastSeenPrivacy()
    {
        QFETCH(QString, privacy);
        QFETCH(bool, contactSees);
        QFETCH(bool, strangerSees);
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        const TestAccount eve = server.createAccount(QStringLiteral("eve"));
        // Bob shares a chat with alice and eve does not. This is the one difference between them,
        // and it is what makes bob the contact and eve the stranger.
        server.createDirectChat(alice, bob);
        // Gives alice a time that can be shown. Without one, a missing last_seen might mean that
        // there was nothing to tell, not that it was hidden.
        server.state().users.at(alice.userId).lastSeen = QDateTime::currentDateTimeUtc().addSecs(-60);
        ServerClient client(server);
        QCOMPARE(client.send("PATCH", QStringLiteral("/api/v1/me"), Json{{"last_seen_privacy", privacy.toStdString()}},
                             alice.bearer())
                     .status,
                 200);
        QUrlQuery ids;
        ids.addQueryItem(QStringLiteral("ids"), alice.userId);
        // Copied into a Json, not bound to a reference: the ServerReply it comes from is gone at
        // the end of this statement. One id was asked for, so the entry is at index 0.
        const Json atBob = client.send("GET", QStringLiteral("/api/v1/presence"), nullptr, bob.bearer(), 10000, ids)
                               .json["presence"][0];
        const Json atEve = client.send("GET", QStringLiteral("/api/v1/presence"), nullptr, eve.bearer(), 10000, ids)
                               .json["presence"][0];
        QCOMPARE(atBob.contains("last_seen"), contactSees);
        QCOMPARE(atEve.contains("last_seen"), strangerSees);
        // A viewer who may not see the exact time gets a coarse word in its place; a minute ago
        // reads as "recently".
        if (!strangerSees)
            QCOMPARE(jtext(atEve["approx"]), QStringLiteral("recently"));
        // The owner reads the setting back as it was sent, whatever it hides from others.
        QCOMPARE(jtext(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer())
                           .json["settings"]["last_seen_privacy"]),
                 privacy);
    }

    void cloudPasswordNeedsTheCurrentOne()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        ServerClient client(server);
        const QString path = QStringLiteral("/api/v1/me/cloud-password");
        // No cloud password is set yet, so the current one is given as empty text.
        QCOMPARE(client.send("PUT", path, Json{{"current_password", ""}, {"new_password", "one"}, {"hint", "h"}},
                             alice.bearer()).status,
                 200);
        const ServerReply wrong = client.send(
            "PUT", path, Json{{"current_password", "two"}, {"new_password", "three"}, {"hint", ""}}, alice.bearer());
        QCOMPARE(wrong.status, 403);
        QCOMPARE(wrong.errorCode(), QStringLiteral("bad_cloud_password"));
        const ServerReply me = client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer());
        // The refused request carried an empty hint. The hint is still "h", so a wrong current
        // password changes neither the password nor the hint.
        QCOMPARE(me.json["settings"]["cloud_password"].get<bool>(), true);
        QCOMPARE(jtext(me.json["settings"]["cloud_password_hint"]), QStringLiteral("h"));
        QCOMPARE(client.send("POST", path + QStringLiteral("/remove"), Json{{"current_password", "x"}}, alice.bearer()).status,
                 403);
        // "one" is accepted here, which also proves that the refused change to "three" did not
        // take effect.
        QCOMPARE(client.send("POST", path + QStringLiteral("/remove"), Json{{"current_password", "one"}}, alice.bearer()).status,
                 200);
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer())
                     .json["settings"]["cloud_password"]
                     .get<bool>(),
                 false);
    }

    void servicesAnswerWhatTheTestSet()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        ServerClient client(server);
        QUrlQuery update;
        update.addQueryItem(QStringLiteral("platform"), QStringLiteral("windows"));
        // Until a test sets a manifest there is no update to report, and the answer is 404.
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/updates/latest"), nullptr, alice.bearer(), 10000, update).status,
                 404);
        server.setUpdateManifest(Json{{"version", "0.7.0"}});
        QCOMPARE(jtext(client.send("GET", QStringLiteral("/api/v1/updates/latest"), nullptr, alice.bearer(), 10000, update)
                           .json["version"]),
                 QStringLiteral("0.7.0"));
        server.setLinkPreview(QStringLiteral("https://example.org/a?b=c"), Json{{"title", "Example"}});
        QUrlQuery link;
        // The address has a query of its own, so it is percent-encoded before it goes into this
        // one: a?b=c becomes a%3Fb%3Dc. Otherwise its ? and = could be read as part of the outer
        // query. The server has to find the preview under the decoded text.
        link.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding("https://example.org/a?b=c")));
        QCOMPARE(jtext(client.send("GET", QStringLiteral("/api/v1/link-preview"), nullptr, alice.bearer(), 10000, link)
                           .json["title"]),
                 QStringLiteral("Example"));
        server.setIceServers(Json::array({Json{{"urls", "turn:127.0.0.1"}}}));
        QCOMPARE(client.send("GET", QStringLiteral("/api/v1/calls/ice"), nullptr, alice.bearer()).json["ice_servers"].size(),
                 size_t(1));
    }

    void accountMovesToAnotherServer()
    {
        TestServer oldServer;
        TestServer newServer;
        const TestAccount alice = oldServer.createAccount(QStringLiteral("alice"));
        // The account was created on the old server only; this makes it known to the new one, with
        // the same id and tokens.
        newServer.cloneAccount(alice);
        ServerClient client(newServer);
        const ServerReply me = client.send("GET", QStringLiteral("/api/v1/me"), nullptr, alice.bearer());
        QCOMPARE(me.status, 200);
        QCOMPARE(jtext(me.json["user"]["id"]), alice.userId);
        // The refresh token has to work as well as the access token, or the session would end at
        // the new server as soon as the access token ran out.
        const ServerReply renewed = client.send("POST", QStringLiteral("/api/v1/auth/refresh"),
                                                Json{{"refresh_token", alice.refreshToken.toStdString()}});
        QCOMPARE(renewed.status, 200);
    }
};

VARNEL_TEST(TestServerAccount)
#include "test_server_account.moc"
