// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QTest>

#include <memory>

// The start of a repository (the account, the server's limits, the keys, its retry) and its end
// with work still on the way.
class TestOnlineRepositoryBootstrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The device is built on a reference to the server and on the account, so both must exist
        // first. cleanup goes the other way and ends the device before its server.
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
        // start() has to finish even though nothing can be reached; the attempts go on in the
        // background.
        QCoro::waitFor(alice->repo().start());
        // A few retry periods pass with the port closed.
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        QVERIFY(!alice->hasEvent(QStringLiteral("ChatsChanged")));
        server->setUnreachable(false);
        QTRY_VERIFY_WITH_TIMEOUT(alice->repo().database().getMeta(QStringLiteral("keys_uploaded")) == QStringLiteral("1")
                                     && alice->hasEvent(QStringLiteral("ChatsChanged")),
                                 10000);
        // Attempts against the closed port do not reach the server's record. One request of each
        // kind therefore means that a single attempt got through and that the retries stopped
        // after it.
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/info")).size(), 1);
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/chats")).size(), 1);
    }

    void networkFailureLateInTheBootstrapStartsItAgain()
    {
        // The chats request comes after the server info and the key upload, so the attempt fails
        // when most of it is done.
        server->failRequests("GET", QStringLiteral("/api/v1/chats"), ServerFault::Drop, 4);
        alice->startAndSync();
        // The new attempt begins at the server info again, hence two of those requests. The key
        // upload was already recorded, so it is not repeated.
        QTRY_VERIFY(server->requestsTo("GET", QStringLiteral("/api/v1/info")).size() == 2);
        QCOMPARE(server->requestsTo("PUT", QStringLiteral("/api/v1/keys")).size(), 1);
    }

    void noAttemptAfterDispose()
    {
        server->setUnreachable(true);
        QCoro::waitFor(alice->repo().start());
        // The device is closed while retries are running, so one is still due. If it survived the
        // close, it would reach the server during the last wait.
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 2);
        alice->close();
        server->setUnreachable(false);
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        QCOMPARE(server->requests().size(), 0);
    }

    void revokedSessionIsNotRetried()
    {
        // With the access token expired and the refresh refused, no request can be authorised, and
        // that must end the attempts instead of being treated like a lost connection.
        server->expireAccessTokens();
        server->setRefreshMode(RefreshMode::Refuse);
        QCoro::waitFor(alice->repo().start());
        // Once from the bootstrap, and again from every token check of the websocket.
        QTRY_VERIFY(alice->events.count(QStringLiteral("SessionRevoked")) >= 2);
        QTest::qWait(int(RepoDevice::options().bootstrapRetry.count()) * 3);
        // Zero requests, not even a failed one: the bootstrap stops at the token before it asks
        // for the server info.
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
        // A bad answer to the info request does not stop the start; the built-in limit of 50 *
        // 1024 * 1024 = 52428800 bytes applies. The server's value differs from it, so the two
        // cannot be confused.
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
        // The limit for a refill lies between these two rows: with 19 keys left a batch is sent,
        // with 20 none is.
        QTest::newRow("19 left") << 19 << "batch of 100";
        QTest::newRow("20 left") << 20 << "";
        QTest::newRow("0 left") << 0 << "batch of 100";
    }
    void keyUpload()
    {
        QFETCH(int, leftOnServer);
        QFETCH(QString, expected);
        if (leftOnServer >= 0) {
            // The first run makes the device one that has uploaded before. The server's stock is
            // then cut down and the request log emptied, so what follows shows only the second
            // start.
            alice->startAndSync();
            alice->close();
            std::deque<Json> &keys = server->state().devices.at(a.deviceId).oneTimePrekeys;
            // resize() would fill up a list that is too short with empty entries, so there must be
            // enough keys to cut.
            QVERIFY(int(keys.size()) >= leftOnServer);
            keys.resize(size_t(leftOnServer));
            server->clearRequests();
            alice->open();
        }
        alice->startAndSync();
        // The chats are asked for after the key step, so this request shows that any upload has
        // already been made.
        QTRY_VERIFY(!server->requestsTo("GET", QStringLiteral("/api/v1/chats")).isEmpty());
        QStringList bodies;
        for (const RecordedRequest &put : server->requestsTo("PUT", QStringLiteral("/api/v1/keys"))) {
            const Json &prekeys = put.json.at("one_time_prekeys");
            bodies << (leftOnServer < 0 ? QStringLiteral("full") : QStringLiteral("batch of %1").arg(prekeys.size()));
        }
        QCOMPARE(bodies.join(u','), expected);
        // A new device uploads its full set without asking; the count is needed only once keys
        // have been uploaded.
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/keys/count")).size(), leftOnServer < 0 ? 0 : 1);
        QCOMPARE(alice->repo().database().getMeta(QStringLiteral("keys_uploaded")).value_or(QString()), QStringLiteral("1"));
        // A refill adds to what is left and does not replace it: 19 becomes 119 and 0 becomes 100.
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
        // The identity key survives the refused upload and the restart. A new one for the second
        // attempt would change who the device is.
        QVERIFY(puts[1].json.at("identity_key") == puts[0].json.at("identity_key"));
        QVERIFY(!puts[1].json.at("one_time_prekeys").empty());
    }

    void inactiveWhileOfflineIsReportedOnConnect()
    {
        alice->repo().setActive(false);
        alice->repo().setActive(false); // the same value again changes nothing
        QVERIFY(!alice->repo().active());
        alice->startAndSync();
        QStringList presence;
        // The assignment inside the condition keeps the list that ended the wait, so the next line
        // compares that same list. One "away" is expected although the state was set twice.
        QTRY_VERIFY(!(presence = presenceFrames()).isEmpty());
        QCOMPARE(presence, QStringList{"away"});
        alice->repo().setActive(true);
        QTRY_COMPARE(presenceFrames(), (QStringList{"away", "active"}));
    }

    void disposeWithWorkOnTheWay()
    {
        const TestAccount b = server->createAccount(QStringLiteral("bob"));
        const QString group = server->createGroup(b, QStringLiteral("long"), {a});
        const QString other = server->createGroup(b, QStringLiteral("side"), {a});
        for (int i = 1; i <= 60; ++i)
            server->postText(b, group, QStringLiteral("m%1").arg(i));
        // The cursor is put on the last event issued so far, so the 60 messages are not replayed
        // as events and have to come in through the page sync.
        alice->repo().database().setMeta(QStringLiteral("event_cursor"),
                                         QString::number(server->state().users.at(a.userId).nextEventId - 1));
        alice->startAndSync();
        OnlineRepository &repo = alice->repo();
        QTRY_COMPARE(repo.store().maxSeq(group), 60);
        // The delivered receipt for the synced page goes before the test begins.
        QTRY_COMPARE(server->requestsTo("POST", QStringLiteral("/api/v1/chats/%1/receipts").arg(group)).size(), 1);

        // A page fetch of loadMessages and a pushed event, both waiting for the server.
        const QString pagePath = QStringLiteral("/api/v1/chats/%1/messages").arg(group);
        // Held requests get no answer until releaseHeld(), which keeps both pieces of work open
        // for as long as the test needs.
        server->failRequests("GET", pagePath, ServerFault::Hold);
        server->failRequests("GET", QStringLiteral("/api/v1/chats/") + other, ServerFault::Hold);
        server->clearRequests();
        QCoro::Task<QList<Message>> page = repo.loadMessages(group, 30, 11);
        server->pushEvent(a.userId, QStringLiteral("chat.created"), Json{{"chat_id", other.toStdString()}});
        // Both requests must have arrived at the server before the end begins; otherwise dispose()
        // could find nothing on the way.
        QTRY_COMPARE(server->requestsTo("GET", pagePath).size(), 1);
        QTRY_COMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/chats/") + other).size(), 1);
        // A message from bob that queues behind the event, and whose receipt timer would follow.
        server->postText(b, group, QStringLiteral("late"));
        const int64_t cursorBefore = alice->cursor();

        // The answers are still held at this point, so dispose() has to finish without waiting for
        // the server.
        QCOMPARE(outcomeOf(repo.dispose()), QStringLiteral("done"));
        QVERIFY(!repo.database().isOpen());
        QVERIFY(QCoro::waitFor(std::move(page)).isEmpty()); // the store's page, never an error
        spinEventLoop(); // what was emitted before the end is still delivered
        // The late answers now meet a repository that has ended. They must cause neither an event
        // nor a receipt, and the wait of four receipt delays gives them time to do so.
        server->releaseHeld();
        const int eventsAtDispose = int(alice->events.size());
        QTest::qWait(int(RepoDevice::options().deliveredDelay.count()) * 4);
        QCOMPARE(alice->events.mid(eventsAtDispose).join(u' '), QString());
        QVERIFY(server->requestsTo("POST", QStringLiteral("/api/v1/chats/%1/receipts").arg(group)).isEmpty());
        // A second call has to be harmless and end in the same way.
        QCOMPARE(outcomeOf(repo.dispose()), QStringLiteral("done"));

        // What the event had stored before the end survives in the file.
        alice->open();
        QVERIFY(alice->cursor() >= cursorBefore);
        // The message "late" would have been number 61. It was queued behind the held event, so it
        // is not in the store yet.
        QCOMPARE(alice->repo().store().maxSeq(group), 60);
    }

private:
    // The presence states this device sent over the websocket, in order.
    QStringList presenceFrames() const
    {
        QStringList states;
        for (const ReceivedFrame &f : server->receivedFrames()) {
            // Both devices and other frame types can appear in the server's list. The object check
            // comes first because value() needs an object.
            if (f.deviceId == a.deviceId && f.frame.is_object() && f.frame.value("type", "") == "presence")
                states << QString::fromStdString(f.frame.value("state", ""));
        }
        return states;
    }

    // Members are destroyed in reverse order, so the device goes before the server even when
    // cleanup() has not run.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
    TestAccount a;
};

VARNEL_TEST(TestOnlineRepositoryBootstrap)
#include "test_online_repository_bootstrap.moc"
