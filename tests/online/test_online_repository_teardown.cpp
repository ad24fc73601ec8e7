// SPDX-License-Identifier: GPL-3.0-or-later
#include "online_repository_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

// A repository deleted without dispose() while requests are in flight: the aborted replies
// resume their coroutines during the deletion, and none of them may reach a destroyed member.
class TestOnlineRepositoryTeardown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletedWithFlushInFlight()
    {
        TestServer server;
        const TestAccount alice = server.createAccount(QStringLiteral("alice"));
        const TestAccount bob = server.createAccount(QStringLiteral("bob"));
        const QString group = server.createGroup(alice, QStringLiteral("g"), {bob});
        RepoDevice device(server, alice);
        device.startAndSync();

        const QString post = QStringLiteral("/api/v1/chats/") + group + QStringLiteral("/messages");
        server.failRequests("POST", post, ServerFault::StallHead, -1);
        QCoro::waitFor(device.repo().sendText(group, QStringLiteral("held"), std::nullopt));
        QTRY_VERIFY(!server.requestsTo("POST", post).isEmpty());

        device.discard();
        // Past the flush retry: a timer armed during the deletion would fire now.
        QTest::qWait(int(RepoDevice::options().flushRetry.count()) * 2);

        // The message stayed queued in the database for the next start.
        server.clearFaults();
        device.open();
        device.startAndSync();
        QTRY_COMPARE(server.storedMessages(group).size(), size_t(1));
    }
};

VARNEL_TEST(TestOnlineRepositoryTeardown)
#include "test_online_repository_teardown.moc"
