// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "online_repository_fixture.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

// The operations only an online account has: its devices, the identities of its contacts'
// devices, the settings the server keeps, and signing out.
class TestOnlineRepositoryDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<TestServer>();
        alice = std::make_unique<RepoDevice>(*server, server->createAccount(QStringLiteral("alice")));
    }
    void cleanup()
    {
        alice.reset();
        server.reset();
    }

    void logoutEndsTheSessionOnTheServer()
    {
        QCOMPARE(outcomeOf(alice->repo().logout()), QStringLiteral("done"));
        const QList<RecordedRequest> sent = server->requestsTo("POST", QStringLiteral("/api/v1/auth/logout"));
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().body.isEmpty());
        QCOMPARE(sent.first().authorization, alice->account().bearer());
        QCOMPARE(server->invoke(alice->account(), "GET", QStringLiteral("/api/v1/me")).status, 401);
    }

    void logoutIgnoresEveryFailure_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("offline") << 0;
        QTest::newRow("server error") << 1;
        QTest::newRow("refused tokens") << 2;
        QTest::newRow("closed repository") << 3;
    }
    void logoutIgnoresEveryFailure()
    {
        QFETCH(int, failure);
        switch (failure) {
        case 0:
            server->setUnreachable(true);
            break;
        case 1:
            server->failRequests("POST", QStringLiteral("/api/v1/auth/logout"), ServerFault::Status, -1, 500);
            break;
        case 2:
            server->expireAccessTokens();
            server->setRefreshMode(RefreshMode::Refuse);
            break;
        default:
            QCoro::waitFor(alice->repo().dispose());
        }
        QCOMPARE(outcomeOf(alice->repo().logout()), QStringLiteral("done"));
    }

private:
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
};

VARNEL_TEST(TestOnlineRepositoryDevices)
#include "test_online_repository_devices.moc"
