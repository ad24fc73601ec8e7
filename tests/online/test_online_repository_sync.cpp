// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "core/json.h"
#include "data/chat_store.h"
#include "data/database.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_registry.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Keeps the order and any duplicates of the list, so a comparison with range() checks the order
// and completeness of a page at once, not only its size.
QList<int64_t> seqs(const QList<Message> &messages)
{
    QList<int64_t> out;
    for (const Message &m : messages)
        out << m.seq;
    return out;
}

// Both ends are included: range(71, 120) holds 50 numbers. With from above to the list is empty.
QList<int64_t> range(int64_t from, int64_t to)
{
    QList<int64_t> out;
    for (int64_t s = from; s <= to; ++s)
        out << s;
    return out;
}

} // namespace

// Bringing the server's chats, members, users and message history into the cache, and the
// receipts that go back.
class TestOnlineRepositorySync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this before each test function and each data row, so no test sees another's accounts
    // or cache. The device is built but not started, which lets a test prepare the server's state
    // first.
    void init()
    {
        server = std::make_unique<TestServer>();
        a = server->createAccount(QStringLiteral("alice"));
        b = server->createAccount(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("Bob"));
        c = server->createAccount(QStringLiteral("carol"));
        alice = std::make_unique<RepoDevice>(*server, a);
    }
    void cleanup()
    {
        // The device was built on *server, so it has to go while the server still exists.
        alice.reset();
        server.reset();
    }

    void chatsMembersAndUsersStoredAndPruned()
    {
        const QString group = server->createGroup(a, QStringLiteral("team"), {b, c});
        const QString direct = server->createDirectChat(a, b);
        const QString saved = server->createSavedChat(a);
        server->postText(b, direct, QStringLiteral("hi"));
        alice->startAndSync();
        // The message can land after startAndSync() has returned, so this polls while the event
        // loop runs. The checks below read the store once, without waiting.
        QTRY_COMPARE(store().maxSeq(direct), 1);
        const auto team = store().getChat(group, a.userId);
        QVERIFY(team && !team->e2ee);
        QCOMPARE(team->title, QStringLiteral("team"));
        QCOMPARE(team->type, ChatType::group);
        QCOMPARE(team->member(a.userId)->role, QStringLiteral("owner"));
        QCOMPARE(team->member(c.userId)->role, QStringLiteral("member"));
        QVERIFY(store().getChat(direct, a.userId)->e2ee);
        QVERIFY(store().getChat(saved, a.userId)->e2ee);
        QCOMPARE(store().getUser(b.userId)->displayName, QStringLiteral("Bob"));

        // While this device is away: carol leaves, bob renames himself, the direct chat goes,
        // and this device archives the direct chat and keeps a chat the server never had.
        alice->close();
        // Editing the state directly goes around the server's request handling, so the second sync
        // has to find these differences by comparing what it fetches with what is stored. A chat
        // sits in both chats and chatOrder, and is taken out of both.
        ServerChat &serverTeam = server->state().chats.at(group);
        std::erase_if(serverTeam.members, [&](const ServerMember &m) { return m.userId == c.userId; });
        server->state().users.at(b.userId).displayName = QStringLiteral("Robert");
        server->state().chats.erase(direct);
        server->state().chatOrder.removeAll(direct);
        alice->open();
        store().setPrefs(a.userId, direct, PrefsChange{.archived = true});
        store().upsertChat(QStringLiteral("c-local"), ChatType::group, QStringLiteral("local"), a.userId,
                           QDateTime::currentDateTime(), QDateTime::currentDateTime());
        store().addMember(QStringLiteral("c-local"), a.userId);
        // Four chats are stored here (team, direct, saved and c-local) but only direct is
        // archived, so a count of 1 shows that the flag selects archived chats. It also makes the
        // empty list after the sync meaningful.
        QVERIFY(store().listChats(a.userId, true).size() == 1);
        server->clearRequests();
        alice->startAndSync();
        // Only the direct chat's disappearance is waited for. The local chat, the archive entry
        // and the old messages are checked at once after it, so pruning must have dealt with them
        // by then.
        QTRY_VERIFY(!store().getChat(direct, a.userId));
        QVERIFY(!store().getChat(QStringLiteral("c-local"), a.userId));
        QVERIFY(store().listChats(a.userId, true).isEmpty());
        QVERIFY(store().listMessages(direct, a.userId, std::nullopt, 50).isEmpty());
        QCOMPARE(store().memberIds(group).size(), 2);
        QVERIFY(!store().isMember(group, c.userId));
        QCOMPARE(store().getUser(b.userId)->displayName, QStringLiteral("Robert"));
        QVERIFY(store().getChat(saved, a.userId));
    }

    void chatCreatedWhileTheListIsOnItsWaySurvives()
    {
        const QString group = server->createGroup(a, QStringLiteral("team"), {b});
        server->failRequests("GET", QStringLiteral("/api/v1/chats"), ServerFault::Hold);
        // Waits for start() alone: a full sync cannot finish while the answer to the list request
        // is held back.
        QCoro::waitFor(alice->repo().start());
        QTRY_COMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/chats")).size(), 1);
        // The socket must be open before the new chat is made, or its events could not be pushed
        // while the list is still held.
        QTRY_COMPARE(server->openWebSockets(a.userId), 1);

        // The list is made without it; the pushed events announce it while the list travels.
        const QString late = server->createGroup(b, QStringLiteral("late"), {a});
        server->postText(b, late, QStringLiteral("hello"));
        QTest::qWait(200); // lets the pushed events reach the device
        spinEventLoop();
        // Drops the events caused by the push, so that the ChatsChanged awaited below can only
        // come from after the release.
        alice->events.clear();
        server->releaseHeld();
        // The first ChatsChanged after the answer comes once the list was stored and pruned.
        QTRY_VERIFY(alice->hasEvent(QStringLiteral("ChatsChanged")));
        // nextEventId - 1 is the last event the server has issued for alice, so equality means
        // that the device has caught up with all of them.
        QTRY_COMPARE(alice->cursor(), server->state().users.at(a.userId).nextEventId - 1);
        QTRY_COMPARE(store().maxSeq(late), 1);
        QVERIFY(store().getChat(group, a.userId));
        QCOMPARE(store().getChat(late, a.userId)->title, QStringLiteral("late"));
        QCOMPARE(store().listMessages(late, a.userId, std::nullopt, 50).value(0).text, QStringLiteral("hello"));
    }

    void pagesOfHistoryFromTheServer()
    {
        const QString group = startWithHistory(120);
        const QString messagesPath = QStringLiteral("/api/v1/chats/%1/messages").arg(group);
        // The first sync brings just the newest 50 of the 120 messages, which are 71 to 120.
        QTRY_COMPARE(store().listMessages(group, a.userId, std::nullopt, 500).size(), 50);
        QCOMPARE(seqs(store().listMessages(group, a.userId, std::nullopt, 500)), range(71, 120));
        QCOMPARE(server->requestsTo("GET", messagesPath).value(0).query.toString(), QStringLiteral("limit=50"));

        // Offline: what the store holds, and no request.
        server->setUnreachable(true);
        QTRY_VERIFY(alice->repo().connection() != ConnectionStatus::online);
        server->clearRequests();
        // Nothing below 71 is stored yet, so the offline answer is an empty page, not an error.
        QVERIFY(QCoro::waitFor(alice->repo().loadMessages(group, 30, 71)).isEmpty());
        server->setUnreachable(false);
        QTRY_VERIFY_WITH_TIMEOUT(alice->repo().connection() == ConnectionStatus::online, 10000);

        server->clearRequests();
        // The first call finds nothing below 71 and fetches 21..70, of which it returns 41..70.
        // The second has only 21..40 stored, so it fetches before 21 and gets 1..20. The third
        // returns the ten messages that are left, and the fourth lies wholly in the store. Four
        // pages therefore cost two requests.
        QCOMPARE(seqs(QCoro::waitFor(alice->repo().loadMessages(group, 30, 71))), range(41, 70));
        QCOMPARE(seqs(QCoro::waitFor(alice->repo().loadMessages(group, 30, 41))), range(11, 40));
        QCOMPARE(seqs(QCoro::waitFor(alice->repo().loadMessages(group, 30, 11))), range(1, 10));
        QCOMPARE(seqs(QCoro::waitFor(alice->repo().loadMessages(group, 30, 100))), range(70, 99));
        QStringList asked;
        for (const RecordedRequest &r : server->requestsTo("GET", messagesPath))
            asked << r.query.toString();
        // The anchor is the oldest stored seq below the page; always 50 asked for.
        QCOMPARE(asked, (QStringList{"limit=50&before_seq=71", "limit=50&before_seq=21"}));
        // 50 from the sync, 50 from the first fetch and 20 from the second: each message is stored
        // exactly once.
        QCOMPARE(store().listMessages(group, a.userId, std::nullopt, 500).size(), 120);
        QVERIFY(alice->hasEvent(QStringLiteral("MessagesChanged(%1)").arg(group)));
    }

    void pageFetchFailureFallsBackToTheStore()
    {
        const QString group = startWithHistory(60);
        QTRY_COMPARE(store().listMessages(group, a.userId, std::nullopt, 500).size(), 50);
        // Armed only after the sync's own fetch has succeeded, so that the fault hits the page
        // fetch.
        server->failRequests("GET", QStringLiteral("/api/v1/chats/%1/messages").arg(group), ServerFault::Status, 1, 500);
        // The store holds 11..60; the fetch for the rest is refused.
        QCOMPARE(seqs(QCoro::waitFor(alice->repo().loadMessages(group, 30, 20))), range(11, 19));
        // The log was not cleared: one request is the sync's, the other the refused one. A failed
        // page fetch is not repeated within the call.
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/chats/%1/messages").arg(group)).size(), 2);
    }

    void markRead_data()
    {
        QTest::addColumn<bool>("readReceipts");
        QTest::addColumn<int>("serverStatus"); // 0: accepted
        QTest::addColumn<QString>("body");
        // With read receipts off the body carries delivered_seq alone, so the server never learns
        // that the messages were read. The local read mark moves to 3 in all three rows.
        QTest::newRow("read receipts on") << true << 0 << R"({"read_seq":3,"delivered_seq":3})";
        QTest::newRow("read receipts off") << false << 0 << R"({"delivered_seq":3})";
        QTest::newRow("refused: the mark stays") << true << 500 << R"({"read_seq":3,"delivered_seq":3})";
    }
    void markRead()
    {
        QFETCH(bool, readReceipts);
        QFETCH(int, serverStatus);
        QFETCH(QString, body);
        const QString group = server->createGroup(b, QStringLiteral("team"), {a});
        for (int i = 1; i <= 3; ++i)
            server->postText(b, group, QStringLiteral("m%1").arg(i));
        const QString receipts = QStringLiteral("/api/v1/chats/%1/receipts").arg(group);
        alice->startAndSync();
        QTRY_COMPARE(store().maxSeq(group), 3);
        // The automatic delivered receipt goes to the same path as the read receipt. It must be
        // out before the log is cleared, or it would be counted as one of markRead()'s requests.
        QTRY_COMPARE(server->requestsTo("POST", receipts).size(), 1); // the delivered receipt
        QTRY_COMPARE(alice->cursor(), server->state().users.at(a.userId).nextEventId - 1);
        spinEventLoop();
        server->clearRequests();
        alice->events.clear();
        if (serverStatus)
            server->failRequests("POST", receipts, ServerFault::Status, 1, serverStatus);

        alice->repo().readReceipts = readReceipts;
        // The outcome is "done" even in the row where the server answers 500: a refused receipt
        // does not fail the call.
        QCOMPARE(outcomeOf(alice->repo().markRead(group)), QStringLiteral("done"));
        QCOMPARE(store().getChat(group, a.userId)->member(a.userId)->lastReadSeq, 3);
        QCOMPARE(alice->events.value(0), QStringLiteral("ChatsChanged"));
        const QList<RecordedRequest> sent = server->requestsTo("POST", receipts);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(sent[0].body), body);

        // Nothing more to mark: nothing is sent.
        QCOMPARE(outcomeOf(alice->repo().markRead(group)), QStringLiteral("done"));
        // This holds for the refused row too: the local mark is already at 3, so a second call
        // does not send the lost receipt again.
        QCOMPARE(server->requestsTo("POST", receipts).size(), 1);
    }

    void deliveredReceiptOnceAfterTheLastIncomingMessage()
    {
        const QString group = server->createGroup(b, QStringLiteral("team"), {a});
        const TestAccount laptop = server->addDevice(a);
        const QString receipts = QStringLiteral("/api/v1/chats/%1/receipts").arg(group);
        alice->startAndSync();
        QTRY_VERIFY(store().getChat(group, a.userId));
        alice->repo().readReceipts = false; // delivered receipts go all the same

        // Three messages in quick succession must lead to one receipt, which names the highest
        // seq.
        for (int i = 1; i <= 3; ++i)
            server->postText(b, group, QStringLiteral("m%1").arg(i));
        QTRY_COMPARE(server->requestsTo("POST", receipts).size(), 1);
        QCOMPARE(server->requestsTo("POST", receipts)[0].body, QByteArray(R"({"delivered_seq":3})"));
        // That nothing more is sent cannot be polled for, so the test waits four times the receipt
        // delay before it counts again.
        QTest::qWait(int(RepoDevice::options().deliveredDelay.count()) * 4);
        QCOMPARE(server->requestsTo("POST", receipts).size(), 1);

        // My own message from my other device is no reason for a receipt.
        server->postText(laptop, group, QStringLiteral("mine"));
        QTRY_COMPARE(store().maxSeq(group), 4);
        QTest::qWait(int(RepoDevice::options().deliveredDelay.count()) * 4);
        QCOMPARE(server->requestsTo("POST", receipts).size(), 1);
    }

private:
    // Looked up on each call, so no reference is kept across a close() and open() of the device.
    ChatStore &store() const { return alice->repo().store(); }

    // A group with bob's messages 1..count; only the chat sync brings them here, as the cursor
    // skips their events.
    QString startWithHistory(int count)
    {
        const QString group = server->createGroup(b, QStringLiteral("long"), {a});
        for (int i = 1; i <= count; ++i)
            server->postText(b, group, QStringLiteral("m%1").arg(i));
        // Has to be written before the start, since the sync would otherwise begin from an older
        // cursor and could also receive the messages as events.
        alice->repo().database().setMeta(QStringLiteral("event_cursor"),
                                         QString::number(server->state().users.at(a.userId).nextEventId - 1));
        alice->startAndSync();
        return group;
    }

    // Declared before the device, so that it is destroyed after it even if cleanup() did not run.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
    TestAccount a;
    TestAccount b;
    TestAccount c;
};

VARNEL_TEST(TestOnlineRepositorySync)
#include "test_online_repository_sync.moc"
