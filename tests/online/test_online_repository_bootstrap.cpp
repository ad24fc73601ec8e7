// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

// The start of a repository: the account, the server's limits, the keys, and its retry.
class TestOnlineRepositoryBootstrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<TestServer>();
        a = server->createAccount(QStringLiteral("alice"));
        alice = std::make_unique<RepoDevice>(*server, a);
    }
    void cleanup()
    {
        alice.reset();
        server.reset();
    }

    void retriedWhileOfflineUntilTheServerIsBack()
    {
        server->setUnreachable(true);
        QCoro::waitFor(alice->repo().start());
        // A few retry periods pass with the port closed.
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        QVERIFY(!alice->hasEvent(QStringLiteral("ChatsChanged")));
        server->setUnreachable(false);
        QTRY_VERIFY_WITH_TIMEOUT(alice->repo().database().getMeta(QStringLiteral("keys_uploaded")) == QStringLiteral("1")
                                     && alice->hasEvent(QStringLiteral("ChatsChanged")),
                                 10000);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/info")).size(), 1);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/chats")).size(), 1);
    }

    void networkFailureLateInTheBootstrapStartsItAgain()
    {
        server->failRequests("GET", QStringLiteral("/api/v1/chats"), ServerFault::Drop, 4);
        alice->startAndSync();
        QTRY_VERIFY(server->requestsTo("GET", QStringLiteral("/api/v1/info")).size() == 2);
        QCOMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/keys")).size(), 1);
    }

    void noAttemptAfterDispose()
    {
        server->setUnreachable(true);
        QCoro::waitFor(alice->repo().start());
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 2);
        alice->close();
        server->setUnreachable(false);
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        QCOMPARE(server->requests().size(), 0);
    }

    void revokedSessionIsNotRetried()
    {
        server->expireAccessTokens();
        server->setRefreshMode(RefreshMode::Refuse);
        QCoro::waitFor(alice->repo().start());
        // Once from the bootstrap, and again from every token check of the websocket.
        QTRY_VERIFY(alice->events.count(QStringLiteral("SessionRevoked")) >= 2);
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/info")).size(), 0);
        QCOMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/keys")).size(), 0);
        QVERIFY(!alice->repo().database().getMeta(QStringLiteral("keys_uploaded")));
        QVERIFY(!alice->hasEvent(QStringLiteral("ChatsChanged")));
    }

    void uploadLimitFromServerInfo_data()
    {
        QTest::addColumn<int>("fault"); // 0 none, 1 error answer, 2 not JSON
        QTest::addColumn<qint64>("serverLimit");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("number") << 0 << qint64(1234567) << qint64(1234567);
        QTest::newRow("error answer") << 1 << qint64(1234567) << qint64(52428800);
        QTest::newRow("not JSON") << 2 << qint64(1234567) << qint64(52428800);
    }
    void uploadLimitFromServerInfo()
    {
        QFETCH(int, fault);
        QFETCH(qint64, serverLimit);
        QFETCH(qint64, expected);
        server->setMaxUploadBytes(serverLimit);
        if (fault == 1)
            server->failRequests("GET", QStringLiteral("/api/v1/info"), ServerFault::Status, 1, 503);
        if (fault == 2)
            server->failRequests("GET", QStringLiteral("/api/v1/info"), ServerFault::NonJson);
        alice->startAndSync();
        QCOMPARE(alice->repo().maxUploadBytes(), expected);
    }

    void keyUpload_data()
    {
        QTest::addColumn<int>("leftOnServer"); // -1: a device that never uploaded
        QTest::addColumn<QString>("expected"); // the PUT bodies: "full", "batch of N", or nothing
        QTest::newRow("new device") << -1 << "full";
        QTest::newRow("19 left") << 19 << "batch of 100";
        QTest::newRow("20 left") << 20 << "";
        QTest::newRow("0 left") << 0 << "batch of 100";
    }
    void keyUpload()
    {
        QFETCH(int, leftOnServer);
        QFETCH(QString, expected);
        if (leftOnServer >= 0) {
            alice->startAndSync();
            alice->close();
            std::deque<Json> &keys = server->state().devices.at(a.deviceId).oneTimePrekeys;
            QVERIFY(int(keys.size()) >= leftOnServer);
            keys.resize(size_t(leftOnServer));
            server->clearRequests();
            alice->open();
        }
        alice->startAndSync();
        QTRY_VERIFY(!server->requestsTo("GET", QStringLiteral("/api/v1/chats")).isEmpty());
        QStringList bodies;
        for (const RecordedRequest &put : server->requestsTo("PUT", QStringLiteral("/api/v1/keys"))) {
            const Json &prekeys = put.json.at("one_time_prekeys");
            bodies << (leftOnServer < 0 ? QStringLiteral("full") : QStringLiteral("batch of %1").arg(prekeys.size()));
        }
        QCOMPARE(bodies.join(u','), expected);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/keys/count")).size(), leftOnServer < 0 ? 0 : 1);
        QCOMPARE(alice->repo().database().getMeta(QStringLiteral("keys_uploaded")).value_or(QString()), QStringLiteral("1"));
        if (leftOnServer >= 0 && !expected.isEmpty())
            QCOMPARE(int(server->state().devices.at(a.deviceId).oneTimePrekeys.size()), leftOnServer + 100);
    }

    void refusedFirstUploadIsMadeAgainNextTime()
    {
        server->failRequests("PUT", QStringLiteral("/api/v1/keys"), ServerFault::Status, 1, 500);
        QCoro::waitFor(alice->repo().start());
        QTRY_COMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/keys")).size(), 1);
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        // A refusal ends this bootstrap without a retry, and nothing records an upload.
        QCOMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/keys")).size(), 1);
        QVERIFY(!alice->repo().database().getMeta(QStringLiteral("keys_uploaded")));
        alice->close();
        alice->open();
        alice->startAndSync();
        const QList<RecordedRequest> puts = server->requestsTo("PUT", QStringLiteral("/api/v1/keys"));
        QCOMPARE(puts.size(), 2);
        QVERIFY(puts[1].json.at("identity_key") == puts[0].json.at("identity_key"));
        QVERIFY(!puts[1].json.at("one_time_prekeys").empty());
    }

private:
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
    TestAccount a;
};

VARNEL_TEST(TestOnlineRepositoryBootstrap)
#include "test_online_repository_bootstrap.moc"
