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
#include <set>

namespace {

// Checks delivery from one device to the others through a test server. Each test creates a chat on
// the server, waits until the devices involved have stored it, sends through one repository, and
// then compares the sender's row, the server's copy and the rows on the receiving devices. The
// waits poll because syncing and sending go on after the call returns. envelopeDevices reads from
// the server which device ids a message was encrypted for; an unknown message gives an empty set,
// the same as one without envelopes.
std::set<QString> envelopeDevices(TestServer &server, const QString &messageId)
{
    std::set<QString> ids;
    if (const ServerMessage *m = server.storedMessage(messageId)) {
        for (const auto &entry : m->envelopes)
            ids.insert(entry.first);
    }
    return ids;
}

} // namespace

// Two users, three devices, real keys: what one device sends, every other device reads.
class TestOnlineRepositoryE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and data row, so no chat, key or request count carries over. The
    // second alice device is added to the same account, so alice and alice2 share a user id but
    // have different device ids.
    void init()
    {
        server = std::make_unique<TestServer>();
        const TestAccount a = server->createAccount(QStringLiteral("alice"));
        const TestAccount b = server->createAccount(QStringLiteral("bob"));
        const TestAccount a2 = server->addDevice(a);
        alice = std::make_unique<RepoDevice>(*server, a);
        alice2 = std::make_unique<RepoDevice>(*server, a2);
        bob = std::make_unique<RepoDevice>(*server, b);
        alice->startAndSync();
        alice2->startAndSync();
        bob->startAndSync();
    }
    void cleanup()
    {
        // The devices were built on *server, so they are torn down while it still exists.
        alice.reset();
        alice2.reset();
        bob.reset();
        server.reset();
    }

    void directTextAndFileReachEveryOtherDevice()
    {
        const QString chat = server->createDirectChat(alice->account(), bob->account());
        for (RepoDevice *d : {alice.get(), alice2.get(), bob.get()})
            QTRY_VERIFY(d->repo().store().getChat(chat, d->account().userId).has_value());
        QVERIFY(alice->repo().store().getChat(chat, alice->account().userId)->e2ee);

        // The spaces around the text are part of the test: the receivers must get "hello bob"
        // without them.
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("  hello bob  "), std::nullopt));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        const QString textId = alice->lastMessage(chat)->id;
        // The sending device gets no envelope for itself, but alice's second device does, just
        // like bob's.
        QCOMPARE(envelopeDevices(*server, textId),
                 (std::set<QString>{alice2->account().deviceId, bob->account().deviceId}));
        // In an encrypted chat the server holds envelopes only, with no readable body.
        QVERIFY(!server->storedMessage(textId)->body);
        for (RepoDevice *d : {alice2.get(), bob.get()}) {
            QTRY_VERIFY(d->lastMessage(chat) && d->lastMessage(chat)->id == textId);
            QCOMPARE(d->lastMessage(chat)->text, QStringLiteral("hello bob"));
            QVERIFY(!d->lastMessage(chat)->decryptFailed);
        }
        QTRY_VERIFY(bob->hasEvent(QStringLiteral("IncomingMessage(%1)").arg(textId)));
        // This is checked after alice2 has stored the message, so a missing event means it was
        // withheld and not merely late.
        QVERIFY(!alice2->hasEvent(QStringLiteral("IncomingMessage(%1)").arg(textId))); // my own user

        QTemporaryDir pick;
        QByteArray content;
        // Gives each of the 256 byte values in a repeating order, because 7 and 256 share no
        // factor: 0, 7, 14 and so on up to 252, then 259 wraps to 3.
        for (int i = 0; i < 300000; ++i)
            content.append(char(i * 7));
        writeTestFile(pick.filePath(QStringLiteral("photo.jpg")), content);
        const PickedFile file{pick.filePath(QStringLiteral("photo.jpg")), QStringLiteral("photo.jpg"),
                              content.size(), QStringLiteral("image/jpeg")};
        // A caption of nothing but spaces counts as no caption, which the check for a missing text
        // below confirms.
        QCoro::waitFor(alice->repo().sendFiles(chat, {file}, SendFilesOptions{QStringLiteral("  "), std::nullopt}));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), MessageStatus::sent);
        const Message sent = *alice->lastMessage(chat);
        QCOMPARE(sent.kind, QStringLiteral("file"));
        QVERIFY(!sent.text);
        QVERIFY(alice->hasEvent(QStringLiteral("UploadProgress")));
        const Attachment stored = sent.attachments.value(0);
        QVERIFY(stored.encKey && stored.encNonce->startsWith(QStringLiteral("v2:")));
        // The server sees a neutral name and type and changed bytes. The real name, photo.jpg, is
        // checked on the receiving devices.
        const ServerFile &uploaded = server->state().files.at(*stored.remoteId);
        QCOMPARE(uploaded.name, QStringLiteral("encrypted.bin"));
        QCOMPARE(uploaded.mime, QByteArray("application/octet-stream"));
        QVERIFY(uploaded.bytes != content);

        for (RepoDevice *d : {alice2.get(), bob.get()}) {
            QTRY_VERIFY(d->lastMessage(chat) && d->lastMessage(chat)->id == sent.id);
            const Attachment received = d->lastMessage(chat)->attachments.value(0);
            QCOMPARE(received.name, QStringLiteral("photo.jpg"));
            // Fetches the file and returns a local path. Comparing its bytes with the original
            // shows that the encryption is undone on the way, and the path must lie in the
            // device's own files folder.
            const QString path = QCoro::waitFor(d->repo().attachmentPath(received));
            QCOMPARE(readTestFile(path), content);
            QVERIFY(path.startsWith(d->repo().filesDir()));
            QTRY_VERIFY(d->hasEvent(QStringLiteral("DownloadProgress")));
        }

        // The reply points to textId as alice's device made it, so it also shows that all three
        // devices know the message by the same id.
        QCoro::waitFor(bob->repo().sendText(chat, QStringLiteral("hi alice"), textId));
        for (RepoDevice *d : {alice.get(), alice2.get()}) {
            QTRY_VERIFY(d->lastMessage(chat) && d->lastMessage(chat)->text == QStringLiteral("hi alice"));
            QCOMPARE(d->lastMessage(chat)->replyToId, textId);
        }
    }

    void savedMessagesGoToMyOtherDevicesOnly()
    {
        const QString saved = server->createSavedChat(alice->account());
        QTRY_VERIFY(alice->repo().store().getChat(saved, alice->account().userId).has_value());
        QCoro::waitFor(alice->repo().sendText(saved, QStringLiteral("note"), std::nullopt));
        // Waits for a seq before reading the server's envelopes; read too early, the set would be
        // empty because the message had not arrived.
        QTRY_VERIFY(alice->lastMessage(saved)->seq > 0);
        QCOMPARE(envelopeDevices(*server, alice->lastMessage(saved)->id), std::set<QString>{alice2->account().deviceId});
        QTRY_VERIFY(alice2->lastMessage(saved) && alice2->lastMessage(saved)->text == QStringLiteral("note"));
    }

    void groupMessagesTravelPlain()
    {
        const QString group = server->createGroup(alice->account(), QStringLiteral("team"), {bob->account()});
        QTRY_VERIFY(bob->repo().store().getChat(group, bob->account().userId).has_value());
        QTRY_VERIFY(alice->repo().store().getChat(group, alice->account().userId).has_value());
        // Groups are not end-to-end encrypted here, so the server must hold the body as typed and
        // the message must not be marked as encrypted.
        QVERIFY(!alice->repo().store().getChat(group, alice->account().userId)->e2ee);
        QCoro::waitFor(alice->repo().sendText(group, QStringLiteral("all hands"), std::nullopt));
        QTRY_COMPARE(shownAsSent(alice->lastMessage(group)->status), MessageStatus::sent);
        const ServerMessage *stored = server->storedMessage(alice->lastMessage(group)->id);
        QVERIFY(!stored->encrypted);
        QCOMPARE(stored->body, QStringLiteral("all hands"));
        for (RepoDevice *d : {alice2.get(), bob.get()})
            QTRY_VERIFY(d->lastMessage(group) && d->lastMessage(group)->text == QStringLiteral("all hands"));
    }

    void staleDevices_data()
    {
        // staleAnswers is passed to the server as the number of times it reports an extra device.
        // An empty error means that the message must be sent in the end.
        QTest::addColumn<int>("staleAnswers");
        QTest::addColumn<bool>("peerHasKeys");
        QTest::addColumn<QString>("error");
        QTest::newRow("once: refreshed and sent") << 1 << true << QString();
        QTest::newRow("three times: failed") << 3 << true << QStringLiteral("error_send_failed");
        QTest::newRow("peer without keys") << 0 << false << QStringLiteral("error_peer_no_keys");
    }
    void staleDevices()
    {
        QFETCH(int, staleAnswers);
        QFETCH(bool, peerHasKeys);
        QFETCH(QString, error);
        // Carol exists on the server only. No RepoDevice is started for her, so no device has
        // published keys that alice could encrypt for.
        const TestAccount peer = peerHasKeys ? bob->account() : server->createAccount(QStringLiteral("carol"));
        const QString chat = server->createDirectChat(alice->account(), peer);
        QTRY_VERIFY(alice->repo().store().getChat(chat, alice->account().userId).has_value());
        if (staleAnswers > 0)
            server->reportExtraDevice(peer.deviceId, staleAnswers);
        const QString keysPath = QStringLiteral("/api/v1/users/%1/keys").arg(peer.userId);
        QCoro::waitFor(alice->repo().sendText(chat, QStringLiteral("knock"), std::nullopt));
        const MessageStatus expected = error.isEmpty() ? MessageStatus::sent : MessageStatus::failed;
        QTRY_COMPARE(shownAsSent(alice->lastMessage(chat)->status), expected);
        const QString id = alice->lastMessage(chat)->id;
        if (error.isEmpty()) {
            QCOMPARE(server->requestsTo("GET", keysPath).size(), 2); // first fetch, then the refresh
            QTRY_VERIFY(bob->lastMessage(chat) && bob->lastMessage(chat)->text == QStringLiteral("knock"));
        } else {
            QTRY_VERIFY(alice->hasEvent(QStringLiteral("RepoError(%1)").arg(error)));
            QVERIFY(!server->storedMessage(id));
            // Checks order as well as presence: the error comes first, directly followed by the
            // changes that let the chat show the failed message.
            const int errorAt = alice->events.lastIndexOf(QStringLiteral("RepoError(%1)").arg(error));
            QCOMPARE(alice->events.mid(errorAt, 3),
                     (QStringList{QStringLiteral("RepoError(%1)").arg(error), QStringLiteral("MessagesChanged(%1)").arg(chat),
                                  QStringLiteral("ChatsChanged")}));
        }
        // Counts the posts, refused ones included. One stale answer gives 1 + 1 = 2, three give 3
        // + 0 = 3 as the sender then gives up, and a peer without keys gives 0 because nothing is
        // posted.
        QCOMPARE(server->requestsTo("POST", QStringLiteral("/api/v1/chats/%1/messages").arg(chat)).size(),
                 peerHasKeys ? staleAnswers + (error.isEmpty() ? 1 : 0) : 0);
    }

private:
    // Declared before the devices, so it is destroyed after them even when cleanup has not reset
    // the pointers.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<RepoDevice> alice;
    std::unique_ptr<RepoDevice> alice2;
    std::unique_ptr<RepoDevice> bob;
};

VARNEL_TEST(TestOnlineRepositoryE2e)
#include "test_online_repository_e2e.moc"
