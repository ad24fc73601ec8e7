// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "data/chat_store.h"
#include "online_repository_fixture.h"
#include "server/server_state.h"
#include "test_files.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Picks the fault that flushOutcomes sets up before it sends. The data rows carry the value as an
// int and the test casts it back.
enum class PostFault {
    NetworkOnce,     // the first flush meets a dropped connection
    UploadTooLarge,  // the server refuses the attachment as "too_large"
    Status413,       // a 413 answer to the post that names no "too_large"
    Status400,
    SessionRefused,  // the access token expired and the refresh is refused
    AnswerLostEcho,  // stored, the answer lost, the echo handled before the next flush
    AnswerLostRepost // stored, the answer lost, no echo: the repeated post is answered idempotently
};

// Faults are set and requests counted by this same string, so both look at the same endpoint of
// one chat.
QString messagesPath(const QString &chatId)
{
    return QStringLiteral("/api/v1/chats/%1/messages").arg(chatId);
}

// Counts matches instead of looking the message up, so a message stored twice under one id shows
// as 2. An id the server does not hold gives 0.
int storedCopies(TestServer &server, const QString &chatId, const QString &messageId)
{
    int copies = 0;
    for (const ServerMessage *m : server.storedMessages(chatId))
        copies += m->id == messageId ? 1 : 0;
    return copies;
}

} // namespace

// The persistent outbox: what survives a restart, and what each answer of the server does to a
// queued message; plus the operations that reuse it (retry, edit, forward).
class TestOnlineRepositoryOutbox : public QObject, private TwoDevices
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function and each data row, so a row of
    // flushOutcomes does not share its devices with the row before.
    void init()
    {
        startDevices();
    }
    void cleanup() { stopDevices(); }

    void queuedMessageSurvivesRestartAndIsPostedOnce()
    {
        const QString chat = directChat();
        QVERIFY(!chat.isEmpty());
        const QString path = messagesPath(chat);
        // The count of -1 keeps the fault up until clearFaults, so no flush can deliver the
        // message before the restart.
        server->failRequests("POST", path, ServerFault::Drop, -1);
        // The task ends although the server drops the post: it covers the queueing, and the flush
        // runs on its own. That is why the message can be read from the store right after.
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("after the storm"), std::nullopt));
        const QString id = alice->lastMessage(chat)->id;
        // One whole failed flush: Qt's own three retries of the dropped request included.
        QTRY_VERIFY(server->requestsTo("POST", path).size() >= 4);
        // A dropped connection must not count as a refusal. The message stays pending and so
        // remains due for another flush.
        QCOMPARE(alice->lastMessage(chat)->status, MessageStatus::pending);

        // The device closes before the faults are lifted. In the other order a retry of the
        // running device could deliver the message, and the restart would prove nothing.
        alice->close();
        server->clearFaults();
        // Forgets the dropped posts, so that the count of 1 further down covers only what is sent
        // after the restart.
        server->clearRequests();
        alice->open();
        // Both halves must come back from disk: the outbox row that makes the message due, and the
        // message itself, still pending.
        QCOMPARE(alice->outboxSize(), 1);
        QCOMPARE(alice->repo().store().getMessage(id, alice->account().userId)->status, MessageStatus::pending);
        QVERIFY(server->requestsTo("POST", path).isEmpty()); // nothing is sent before start

        alice->startAndSync();
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        QTRY_VERIFY(bob->lastMessage(chat) && bob->lastMessage(chat)->id == id);
        QCOMPARE(bob->lastMessage(chat)->text, QStringLiteral("after the storm"));
        QCOMPARE(server->requestsTo("POST", path).size(), 1);
        QCOMPARE(storedCopies(*server, chat, id), 1);
        // The sequence number in alice's store must match the one the server keeps for this
        // message.
        QCOMPARE(alice->lastMessage(chat)->seq, server->storedMessage(id)->seq);
        QCOMPARE(alice->outboxSize(), 0);
        QVERIFY(alice->eventsOf(QStringLiteral("RepoError")).isEmpty());
    }

    // The posts column counts requests to the message path that reached the server, dropped and
    // refused ones included. The rowsLeft column is the size of the outbox once the case has
    // settled.
    void flushOutcomes_data()
    {
        QTest::addColumn<int>("faultValue");
        QTest::addColumn<int>("statusValue");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<int>("posts");
        const QStringList none;
        // A dropped connection is tried four times by Qt before the flush sees it.
        QTest::newRow("network failure: pending, retried") << int(PostFault::NetworkOnce) << int(MessageStatus::sent) << none << 0 << 5;
        // The attachment is refused before the message itself is posted, hence 0 posts. This
        // refusal has its own error text, unlike the general one of the next two rows.
        QTest::newRow("upload too large") << int(PostFault::UploadTooLarge) << int(MessageStatus::failed)
                                          << QStringList{"RepoError(error_file_too_large)"} << 0 << 0;
        // The status alone does not mean a file that is too large: without "too_large" in the
        // answer a 413 ends like a 400, with the general error and no second post.
        QTest::newRow("413 without too_large") << int(PostFault::Status413) << int(MessageStatus::failed)
                                               << QStringList{"RepoError(error_send_failed)"} << 0 << 1;
        QTest::newRow("400") << int(PostFault::Status400) << int(MessageStatus::failed)
                             << QStringList{"RepoError(error_send_failed)"} << 0 << 1;
        // The only row that keeps its outbox entry. The message is not at fault, so it is neither
        // failed nor reported, and it stays queued.
        QTest::newRow("401: paused, no retry") << int(PostFault::SessionRefused) << int(MessageStatus::pending) << none << 1 << 1;
        // The echo settles the message before another flush is due, so the single post is enough
        // although its answer never came.
        QTest::newRow("answer lost, echo first") << int(PostFault::AnswerLostEcho) << int(MessageStatus::sent) << none << 0 << 1;
        // Without an echo the client cannot know that the first post was stored, so it posts
        // again: 2 requests, but still one stored copy under the one id.
        QTest::newRow("answer lost, re-posted") << int(PostFault::AnswerLostRepost) << int(MessageStatus::sent) << none << 0 << 2;
    }
    // Sets the fault, empties the event log, sends one message and waits for it to settle, then
    // compares the store, the outbox, the requests, the events and the server's copies with the
    // row.
    void flushOutcomes()
    {
        QFETCH(int, faultValue);
        QFETCH(int, statusValue);
        const auto fault = PostFault(faultValue);
        const auto status = MessageStatus(statusValue);
        QFETCH(QStringList, errors);
        QFETCH(int, rowsLeft);
        QFETCH(int, posts);
        const QString chat = groupChat();
        QVERIFY(!chat.isEmpty());
        const QString path = messagesPath(chat);
        // Lives to the end of the test, because the directory is deleted with this object and the
        // flush may read the picked file after sendFiles has returned.
        QTemporaryDir pick;
        switch (fault) {
        case PostFault::NetworkOnce:
            // Four drops use up exactly the tries of one flush. The next flush sends the fifth
            // request, which gets through, and that makes the 5 posts of the row.
            server->failRequests("POST", path, ServerFault::Drop, 4);
            break;
        case PostFault::UploadTooLarge:
            // The limit of 10 bytes lies well below the 100 byte file sent further down.
            server->setMaxUploadBytes(10);
            break;
        case PostFault::Status413:
            server->failRequests("POST", path, ServerFault::Status, 1, 413);
            break;
        case PostFault::Status400:
            server->failRequests("POST", path, ServerFault::Status, 1, 400);
            break;
        case PostFault::SessionRefused:
            // Both steps are needed: the expired token makes the post fail, and the refused
            // refresh keeps the client from getting a new token and posting again.
            server->expireAccessTokens();
            server->setRefreshMode(RefreshMode::Refuse);
            break;
        case PostFault::AnswerLostEcho:
            // The web socket stays up here, so the echo can arrive while the answer to the post
            // hangs.
            server->failRequests("POST", path, ServerFault::StallBody, 1);
            break;
        case PostFault::AnswerLostRepost:
            // New sockets are refused before the open ones are dropped, so the client cannot
            // reconnect in between. The wait for offline then ensures that no echo can settle the
            // message, which would make the second post needless.
            server->setRefuseWebSockets(true);
            server->dropWebSockets();
            QTRY_VERIFY(alice->repo().connection() == ConnectionStatus::offline);
            server->failRequests("POST", path, ServerFault::StallBody, 1);
            break;
        }
        spinEventLoop(); // the tail of the chat's own events
        // From here on the log holds what the send causes. The SessionRefused check at the end
        // counts on this when it expects a single MessagesChanged.
        alice->events.clear();
        if (fault == PostFault::UploadTooLarge) {
            writeTestFile(pick.filePath(QStringLiteral("big.bin")), QByteArray(100, 'x'));
            const PickedFile file{pick.filePath(QStringLiteral("big.bin")), QStringLiteral("big.bin"), 100,
                                  QStringLiteral("application/octet-stream")};
            QCoro::waitFor(alice->repo().sendFiles(chat, {file}));
        } else {
            QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("outcome"), std::nullopt));
        }
        // The chat is new and holds nothing else, so its last message is the one just sent.
        const QString id = alice->lastMessage(chat)->id;

        if (status == MessageStatus::pending) {
            // Nothing ends this case by itself: wait for the post, then well past a retry.
            QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("POST", path).size(), posts, 15000);
            // Four retry intervals give a wrongly scheduled retry time to show up as a second
            // post. Checking right after the first post would pass even if the outbox were not
            // paused.
            QTest::qWait(int(4 * RepoDevice::options().flushRetry.count()));
        } else {
            // A lost answer takes the client's whole (scaled) reading limit to notice.
            QTRY_COMPARE_WITH_TIMEOUT(shownAsSent(alice->lastMessage(chat)->status), status, 15000);
            // The removal of the row gets its own wait, so the test does not depend on the status
            // and the outbox changing at the same moment.
            QTRY_COMPARE_WITH_TIMEOUT(alice->outboxSize(), rowsLeft, 15000);
        }
        const Message message = *alice->repo().store().getMessage(id, alice->account().userId);
        QCOMPARE(shownAsSent(message.status), status);
        QCOMPARE(alice->outboxSize(), rowsLeft);
        QCOMPARE(server->requestsTo("POST", path).size(), posts);
        // Events arrive through the event loop and may trail the stored status, hence the retrying
        // comparison. For rows without errors the list must be empty.
        QTRY_COMPARE(alice->eventsOf(QStringLiteral("RepoError")), errors);
        // A pending or failed message must not exist on the server at all, and a sent one exactly
        // once, also in the row that posts it twice.
        QCOMPARE(storedCopies(*server, chat, id), status == MessageStatus::sent ? 1 : 0);
        if (status == MessageStatus::sent)
            QCOMPARE(message.seq, server->storedMessage(id)->seq);
        if (!errors.isEmpty()) {
            // The error first, then the message and the chat list change.
            const QStringList after = alice->events.mid(alice->events.lastIndexOf(errors.last()));
            // Compares only the three events that start at the error. What follows them is left
            // open.
            QCOMPARE(after.mid(0, 3), (QStringList{errors.last(), QStringLiteral("MessagesChanged(%1)").arg(chat),
                                                  QStringLiteral("ChatsChanged")}));
        }
        if (fault == PostFault::SessionRefused) {
            // A paused outbox shows nothing beyond the queueing itself.
            QCOMPARE(alice->events.count(QStringLiteral("MessagesChanged(%1)").arg(chat)), 1);
        }
    }

    // A single 400 makes the message fail. The retry must then deliver that same message instead
    // of creating a new one.
    void retryPostsFailedMessageUnderItsOwnId()
    {
        const QString chat = groupChat();
        QVERIFY(!chat.isEmpty());
        const QString path = messagesPath(chat);
        server->failRequests("POST", path, ServerFault::Status, 1, 400);
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("again"), std::nullopt));
        QTRY_COMPARE(alice->lastMessage(chat)->status, MessageStatus::failed);
        const QString id = alice->lastMessage(chat)->id;
        // Failing removed the outbox row, so retry has to queue the message afresh.
        QCOMPARE(alice->outboxSize(), 0);
        // The store can show the failure before its events are delivered. Waiting for the error
        // and then spinning the loop keeps late events out of the log, whose first entry is
        // compared after the retry.
        QTRY_VERIFY(alice->hasEvent(QStringLiteral("RepoError(error_send_failed)")));
        spinEventLoop();

        alice->events.clear();
        QCoro::waitFor(alice->repo().retry(id));
        // Read straight after retry returns, with no event loop run in between, so the message is
        // seen queued before its post can be answered.
        QCOMPARE(alice->repo().store().getMessage(id, alice->account().userId)->status, MessageStatus::pending);
        QCOMPARE(alice->outboxSize(), 1);
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        // The value call yields an empty string while the log is still empty, so polling the first
        // entry is fine before any event has come.
        QTRY_COMPARE(alice->events.value(0), QStringLiteral("MessagesChanged(%1)").arg(chat));
        // One request for the refused post and one for the retry.
        QCOMPARE(server->requestsTo("POST", path).size(), 2);
        // The repeated post names the original id, so the server files it under the message both
        // sides already know.
        QCOMPARE(server->requestsTo("POST", path).last().json.value("id", ""), id.toStdString());
        QCOMPARE(storedCopies(*server, chat, id), 1);

        // A sent message is not sent again.
        QCoro::waitFor(alice->repo().retry(id));
        QCOMPARE(alice->outboxSize(), 0);
        // Gives a wrongly queued post the chance to go out before the requests are counted again.
        spinEventLoop();
        QCOMPARE(server->requestsTo("POST", path).size(), 2);
        QCOMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
    }

    void editReachesThePeer_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("end-to-end encrypted") << true;
        QTest::newRow("group") << false;
    }
    // Runs the same edit through a direct and a group chat, which differ in how the new text
    // travels.
    void editReachesThePeer()
    {
        QFETCH(bool, direct);
        const QString chat = direct ? directChat() : groupChat();
        QVERIFY(!chat.isEmpty());
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("frist"), std::nullopt));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        const QString id = alice->lastMessage(chat)->id;
        // Bob must hold the first version before the edit, so that what he shows later is a change
        // to a message he already has.
        QTRY_VERIFY(bob->lastMessage(chat) && bob->lastMessage(chat)->id == id);

        alice->events.clear();
        // The outer spaces are cut before the text is stored and sent: "  first  " becomes "first"
        // on both devices. The edit is not queued like a send; when it reports done, the PATCH has
        // already been answered.
        QCOMPARE(outcomeOf(alice->repo().editMessage(id, QStringLiteral("  first  "))), QStringLiteral("done"));
        const Message edited = *alice->repo().store().getMessage(id, alice->account().userId);
        QCOMPARE(edited.text, QStringLiteral("first"));
        QVERIFY(edited.editedAt);
        QTRY_VERIFY(alice->hasEvent(QStringLiteral("MessagesChanged(%1)").arg(chat)));
        const QList<RecordedRequest> patches = server->requestsTo("PATCH", QStringLiteral("/api/v1/messages/") + id);
        QCOMPARE(patches.size(), 1);
        // A direct chat sends the text only inside envelopes and a group only as a plain body.
        // Either field in the wrong kind of chat fails the test.
        QCOMPARE(patches[0].json.contains("envelopes"), direct);
        QCOMPARE(patches[0].json.contains("body"), !direct);
        QTRY_COMPARE(bob->lastMessage(chat)->text, QStringLiteral("first"));
        // The right text alone is not enough: the edited envelope must also count as decrypted on
        // bob's device.
        QVERIFY(!bob->lastMessage(chat)->decryptFailed);
        QVERIFY(bob->lastMessage(chat)->editedAt);
    }

    // The edit call passes nothing but a new caption, yet bob's message is built anew from what it
    // sends. The file's key and nonce must come through that, or bob could no longer decrypt the
    // file.
    void editOfEncryptedFileKeepsItReadable()
    {
        const QString chat = directChat();
        QVERIFY(!chat.isEmpty());
        QTemporaryDir pick;
        const QByteArray content = QByteArray("scan of a receipt ").repeated(1000);
        writeTestFile(pick.filePath(QStringLiteral("scan.pdf")), content);
        const PickedFile file{pick.filePath(QStringLiteral("scan.pdf")), QStringLiteral("scan.pdf"), content.size(),
                              QStringLiteral("application/pdf")};
        QCoro::waitFor(alice->repo().sendFiles(chat, {file}, SendFilesOptions{QStringLiteral("caption"), std::nullopt}));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        const QString id = alice->lastMessage(chat)->id;
        QTRY_VERIFY(bob->lastMessage(chat) && bob->lastMessage(chat)->id == id);

        QCOMPARE(outcomeOf(alice->repo().editMessage(id, QStringLiteral("better caption"))), QStringLiteral("done"));
        QTRY_COMPARE(bob->lastMessage(chat)->text, QStringLiteral("better caption"));
        const Message rebuilt = *bob->lastMessage(chat);
        QCOMPARE(rebuilt.attachments.size(), 1);
        QVERIFY(rebuilt.attachments[0].encKey && rebuilt.attachments[0].encNonce);
        // Bob's file is first asked for here, after the edit, so the download has to work with the
        // key and nonce of the rebuilt message.
        const QString path = QCoro::waitFor(bob->repo().attachmentPath(rebuilt.attachments[0]));
        QCOMPARE(readTestFile(path), content);
    }

    // Each row departs from a valid edit in one point. The error column holds the text outcomeOf
    // gives for the exception, where a success would give "done".
    void editRefusals_data()
    {
        QTest::addColumn<QString>("which"); // "unknown", "theirs", "blank", "offline"
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown message") << "unknown" << "RepositoryException(error_not_found)";
        QTest::newRow("another sender") << "theirs" << "RepositoryException(error_forbidden)";
        QTest::newRow("blank text") << "blank" << "RepositoryException(error_empty_message)";
        QTest::newRow("offline") << "offline" << "RepositoryException(error_offline)";
    }
    void editRefusals()
    {
        QFETCH(QString, which);
        QFETCH(QString, error);
        const QString chat = directChat();
        QVERIFY(!chat.isEmpty());
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("mine"), std::nullopt));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        const QString mine = alice->lastMessage(chat)->id;
        QCoro::waitFor(bob->repo().sendText(chat, QStringLiteral("theirs"), std::nullopt));
        QTRY_VERIFY(alice->lastMessage(chat)->text == QStringLiteral("theirs"));
        const QString theirs = alice->lastMessage(chat)->id;

        // The defaults describe an edit that would succeed; the row named in which spoils one part
        // of it.
        QString target = mine;
        QString text = QStringLiteral("changed");
        if (which == u"unknown")
            target = QStringLiteral("no-such-message");
        if (which == u"theirs")
            target = theirs;
        // Holds only white space, so nothing is left after trimming and the edit is refused as
        // empty.
        if (which == u"blank")
            text = QStringLiteral(" \n ");
        // Four drops cover Qt's own repeats of one request, so the edit itself sees the lost
        // connection. An edit is not kept for later; it fails at once.
        if (which == u"offline")
            server->failRequests("PATCH", QStringLiteral("/api/v1/messages/") + mine, ServerFault::Drop, 4);
        QCOMPARE(outcomeOf(alice->repo().editMessage(target, text)), error);
        // Alice's own message must be untouched in each row. In the offline row this shows that
        // the new text is not stored ahead of the server's consent.
        QCOMPARE(alice->repo().store().getMessage(mine, alice->account().userId)->text, QStringLiteral("mine"));
        QVERIFY(!alice->repo().store().getMessage(mine, alice->account().userId)->editedAt);
        // The first stored message is the one alice sent before bob wrote, so this is the server's
        // copy of mine.
        QCOMPARE(server->storedMessages(chat).front()->editedAt.has_value(), false);
    }

    // Forwards an encrypted file from a direct chat to a group. Alice has to download and decrypt
    // it first, then upload it again in plain form as an attachment of its own.
    void forwardOfFileCopiesItUnderNewIds()
    {
        const QString direct = directChat();
        QVERIFY(!direct.isEmpty());
        const QString group = groupChat();
        QVERIFY(!group.isEmpty());
        QTemporaryDir pick;
        QByteArray content;
        // The factor 13 is odd, so the low byte runs through all 256 values before it repeats,
        // zero included; i = 20 gives 260, stored as 4. Any handling as text would damage such
        // content.
        for (int i = 0; i < 200000; ++i)
            content.append(char(i * 13));
        writeTestFile(pick.filePath(QStringLiteral("song.ogg")), content);
        const PickedFile file{pick.filePath(QStringLiteral("song.ogg")), QStringLiteral("song.ogg"), content.size(),
                              QStringLiteral("audio/ogg")};
        QCoro::waitFor(bob->repo().sendFiles(direct, {file}, SendFilesOptions{QStringLiteral("listen"), std::nullopt}));
        QTRY_VERIFY(alice->lastMessage(direct) && alice->lastMessage(direct)->kind == QStringLiteral("file"));
        const Message source = *alice->lastMessage(direct);
        QVERIFY(!source.attachments[0].localPath); // not downloaded yet

        // Done means that the copy is queued. Its delivery is waited for separately on the next
        // line.
        QCOMPARE(outcomeOf(alice->repo().forward(source.id, group)), QStringLiteral("done"));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(group)->status), MessageStatus::sent);
        const Message copy = *alice->lastMessage(group);
        QVERIFY(copy.id != source.id);
        QCOMPARE(copy.kind, QStringLiteral("file"));
        QCOMPARE(copy.text, QStringLiteral("listen"));
        // The copy names bob, who wrote the source, and not alice, who forwards it.
        QCOMPARE(copy.forwardedFromId, bob->account().userId);
        QCOMPARE(copy.attachments.size(), 1);
        const Attachment &fresh = copy.attachments[0];
        // The copy has its own attachment row and its own file on the server, sharing neither id
        // with the source.
        QVERIFY(fresh.id != source.attachments[0].id);
        QVERIFY(fresh.remoteId != source.attachments[0].remoteId);
        QVERIFY(!fresh.encKey); // a group gets the plain file
        QCOMPARE(readTestFile(*fresh.localPath), content);
        QVERIFY(isInside(alice->repo().filesDir(), *fresh.localPath));
        // The source was fetched once on the way and is now local as well.
        QCOMPARE(server->requestsTo("GET", QStringLiteral("/api/v1/files/") + *source.attachments[0].remoteId).size(), 1);
        // Read again from the store, because source is a copy taken before the download and still
        // has no local path.
        QVERIFY(alice->repo().store().getAttachment(source.attachments[0].id)->localPath);

        const ServerMessage *stored = server->storedMessage(copy.id);
        QCOMPARE(stored->forwardedFromId, bob->account().userId);
        QCOMPARE(server->state().files.at(*fresh.remoteId).name, QStringLiteral("song.ogg"));
        QTRY_VERIFY(bob->lastMessage(group) && bob->lastMessage(group)->id == copy.id);
        QCOMPARE(readTestFile(QCoro::waitFor(bob->repo().attachmentPath(bob->lastMessage(group)->attachments[0]))),
                 content);
    }

    // The lookup fails before anything is written, so neither an outbox row nor a message appears
    // in the group.
    void forwardOfUnknownMessageQueuesNothing()
    {
        const QString group = groupChat();
        QVERIFY(!group.isEmpty());
        QCOMPARE(outcomeOf(alice->repo().forward(QStringLiteral("missing"), group)),
                 QStringLiteral("RepositoryException(error_not_found)"));
        QCOMPARE(alice->outboxSize(), 0);
        QVERIFY(!alice->lastMessage(group));
    }

private:
    // A new chat of alice and bob once both devices store it; empty when they never do.
    QString directChat() { return known(server->createDirectChat(alice->account(), bob->account())); }
    QString groupChat() { return known(server->createGroup(alice->account(), QStringLiteral("team"), {bob->account()})); }
    // Waits until both stores know the chat, since each device learns of it on its own. A timeout
    // gives an empty string instead of a failed check, because QVERIFY cannot leave a function
    // that returns a value; the callers check for empty.
    QString known(const QString &chat)
    {
        const bool stored = QTest::qWaitFor([&] {
            return alice->repo().store().getChat(chat, alice->account().userId).has_value()
                && bob->repo().store().getChat(chat, bob->account().userId).has_value();
        });
        return stored ? chat : QString();
    }
    // Canonical paths resolve links, so a temporary folder reached through one still matches. The
    // added slash keeps a sibling such as files2 from passing as inside files. A path that does
    // not exist gives false.
    static bool isInside(const QString &folder, const QString &path)
    {
        return QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/'));
    }
};

VARNEL_TEST(TestOnlineRepositoryOutbox)
#include "test_online_repository_outbox.moc"
