// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_store_fixture.h"
#include "test_registry.h"

#include <QTest>

using namespace store_ids;

// Checks how the chat store keeps single messages with their attachments and reactions, and what
// each viewer sees of them. Each slot fills its own StoreFixture, changes a message through the
// store, then compares the typed result of getMessage or a list call, and in places the raw
// columns from messageRow. MessageStatus is declared as a metatype because derivedStatus_data
// passes it through test data columns, which QFETCH reads back by type. A recurring point is that
// the status a viewer sees can differ from the stored one.
Q_DECLARE_METATYPE(MessageStatus)

class TestChatStoreMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derivedStatus_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("seq");
        QTest::addColumn<MessageStatus>("stored");
        QTest::addColumn<int>("bobDelivered");
        QTest::addColumn<int>("bobRead");
        QTest::addColumn<MessageStatus>("seen");
        const QStringList pair{me, bob};
        using S = MessageStatus;
        QTest::newRow("no receipts") << pair << me << 3 << S::sent << 0 << 0 << S::sent;
        // A receipt covers a message when it is at or above its seq: delivered 3 reaches seq 3,
        // whereas 2 in the "receipts below seq" row does not.
        QTest::newRow("delivered") << pair << me << 3 << S::sent << 3 << 0 << S::delivered;
        QTest::newRow("read") << pair << me << 3 << S::sent << 3 << 3 << S::read;
        QTest::newRow("read beyond") << pair << me << 3 << S::delivered << 0 << 9 << S::read;
        QTest::newRow("receipts below seq") << pair << me << 3 << S::sent << 2 << 2 << S::sent;
        // With no other member to wait for, the viewer's own message reads as read without a
        // receipt.
        QTest::newRow("saved messages") << QStringList{me} << me << 3 << S::sent << 0 << 0 << S::read;
        // Seq 0 means no sequence number yet. It must be kept out of the comparison, since 9 >= 0
        // would otherwise turn the message into read.
        QTest::newRow("unsequenced") << pair << me << 0 << S::sent << 9 << 9 << S::sent;
        // Receipts upgrade sent and delivered only; pending and failed are shown as stored, even
        // with receipts far above the seq.
        QTest::newRow("pending stays") << pair << me << 3 << S::pending << 9 << 9 << S::pending;
        QTest::newRow("failed stays") << pair << me << 3 << S::failed << 9 << 9 << S::failed;
        // The viewer is me and the sender bob, so the stored status comes back unchanged: receipts
        // matter for the viewer's own messages.
        QTest::newRow("someone else's") << pair << bob << 3 << S::sent << 9 << 9 << S::sent;
        // One other member is enough: ann has no receipt, yet bob's read 3 makes the message read.
        QTest::newRow("any other member") << QStringList{me, ann, bob} << me << 3 << S::sent << 0 << 3 << S::read;
    }
    void derivedStatus()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, sender);
        QFETCH(int, seq);
        QFETCH(MessageStatus, stored);
        QFETCH(int, bobDelivered);
        QFETCH(int, bobRead);
        QFETCH(MessageStatus, seen);
        StoreFixture f;
        f.chat(chat, members);
        // The "saved messages" row has no bob in the chat, so there is no member whose receipt
        // could be set.
        if (members.contains(bob))
            f.store.setReceipt(chat, bob, bobDelivered, bobRead);
        // The receipt is stored before the message exists, so the result cannot depend on
        // setReceipt updating message rows.
        f.store.insertMessage(Message{.id = QStringLiteral("m"), .chatId = chat, .seq = seq, .senderId = sender,
                                      .createdAt = f.at(0), .status = stored});
        QCOMPARE(f.store.getMessage(QStringLiteral("m"), me)->status, seen);
        // The list must derive the same status as the single lookup. value(0) returns a default
        // Message if the list is empty, so the check fails instead of indexing out of range.
        QCOMPARE(f.store.listMessages(chat, me, std::nullopt, 10).value(0).status, seen);
    }

    void reinsertKeepsSeqChatAndSender()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        f.chat(QStringLiteral("other"), {me});
        f.store.insertMessage(Message{.id = QStringLiteral("m"), .chatId = chat, .seq = 4, .senderId = bob,
                                      .text = QStringLiteral("old"), .createdAt = f.at(0)});
        f.attachment(QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("image/png"));
        f.store.toggleReaction(QStringLiteral("m"), me, QStringLiteral("x"));
        // The same id again, with nearly every field different. Seq 4, the chat and the sender
        // must survive, even though 0, "other" and me are passed; the content, times, flags and
        // status are taken from this call.
        f.store.insertMessage(Message{.id = QStringLiteral("m"), .chatId = QStringLiteral("other"), .seq = 0,
                                      .senderId = me, .kind = QStringLiteral("file"), .text = QStringLiteral("NEW"),
                                      .createdAt = f.at(5), .editedAt = f.at(6), .pinned = true,
                                      .status = MessageStatus::failed, .encrypted = true});
        const auto m = f.store.getMessage(QStringLiteral("m"), me);
        QCOMPARE(m->seq, 4);
        QCOMPARE(m->chatId, chat);
        QCOMPARE(m->senderId, bob);
        QCOMPARE(m->kind, QStringLiteral("file"));
        QCOMPARE(m->text, std::optional<QString>(QStringLiteral("NEW")));
        QCOMPARE(m->createdAt, f.at(5));
        QCOMPARE(m->editedAt, std::optional<QDateTime>(f.at(6)));
        QVERIFY(m->pinned && m->encrypted && !m->decryptFailed);
        QCOMPARE(m->status, MessageStatus::failed);
        // The children attached before the second insert are still there, so the row has to be
        // updated without losing what refers to it.
        QCOMPARE(m->attachments.size(), 1);
        QCOMPARE(m->reactions.size(), 1);
        // The lowercase copy must follow the new text, or search would go on matching "old".
        QCOMPARE(f.store.messageRow(QStringLiteral("m"))->value(QStringLiteral("text_lower")), QVariant(QStringLiteral("new")));

        // Giving a seq assigns it along with the status; the call without one below changes the
        // status and leaves seq at 8.
        f.store.setStatus(QStringLiteral("m"), MessageStatus::sent, 8);
        QCOMPARE(f.store.getMessage(QStringLiteral("m"), bob)->seq, 8);
        f.store.setStatus(QStringLiteral("m"), MessageStatus::pending);
        QCOMPARE(f.store.getMessage(QStringLiteral("m"), bob)->status, MessageStatus::pending);
        QCOMPARE(f.store.getMessage(QStringLiteral("m"), bob)->seq, 8);
    }

    void textLowerIsUnicode()
    {
        StoreFixture f;
        f.chat(chat, {me});
        f.message(QStringLiteral("m"), chat, 1, me, QStringLiteral("ÄBC İ"));
        const QVariantMap row = *f.store.messageRow(QStringLiteral("m"));
        // The expected value comes from QString::toLower because SQLite's built-in lower() folds
        // ASCII letters only and would leave Ä unchanged.
        QCOMPARE(row.value(QStringLiteral("text_lower")).toString(), QStringLiteral("ÄBC İ").toLower());
        QCOMPARE(row.value(QStringLiteral("seq")), QVariant(qlonglong(1)));
        QCOMPARE(row.value(QStringLiteral("edited_at")), QVariant());
        QCOMPARE(f.store.messageRow(QStringLiteral("none")), std::nullopt);
        // An edit has to refresh both the text and its lowercase copy, and it records the given
        // time as editedAt.
        f.store.updateText(QStringLiteral("m"), QStringLiteral("ÖL"), f.at(9));
        QCOMPARE(f.store.messageRow(QStringLiteral("m"))->value(QStringLiteral("text_lower")).toString(),
                 QStringLiteral("öl"));
        QCOMPARE(f.store.getMessage(QStringLiteral("m"), me)->editedAt, std::optional<QDateTime>(f.at(9)));
    }

    void markDeletedLeavesATombstone()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        f.message(QStringLiteral("m"), chat, 1, bob, QStringLiteral("secret"));
        // Pin, attachment and reaction are all set first, so that the deletion has something to
        // clear.
        f.store.setPinned(QStringLiteral("m"), true);
        f.attachment(QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("image/png"));
        f.store.toggleReaction(QStringLiteral("m"), me, QStringLiteral("x"));
        // Shows that the pin was listed beforehand; without this the empty pinned list at the end
        // would prove nothing.
        QCOMPARE(f.store.pinnedMessages(chat, me).size(), 1);
        f.store.markDeleted(QStringLiteral("m"));
        const auto m = f.store.getMessage(QStringLiteral("m"), me);
        QVERIFY(m->deleted);
        QCOMPARE(m->text, std::nullopt);
        QVERIFY(!m->pinned);
        QVERIFY(m->attachments.isEmpty());
        QVERIFY(m->reactions.isEmpty());
        // The lowercase copy is cleared along with the text, so the deleted words do not stay
        // behind in the row.
        QCOMPARE(f.store.messageRow(QStringLiteral("m"))->value(QStringLiteral("text_lower")), QVariant());
        // The row itself remains: its id still exists and getMessage returns it, while listing,
        // pinned messages and search leave it out.
        QVERIFY(f.store.messageExists(QStringLiteral("m")));
        QVERIFY(f.store.listMessages(chat, me, std::nullopt, 10).isEmpty());
        QVERIFY(f.store.pinnedMessages(chat, me).isEmpty());
        QVERIFY(f.store.searchMessages(me, QStringLiteral("secret")).isEmpty());
    }

    void hiddenPerViewer()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        f.message(QStringLiteral("m"), chat, 1, bob, QStringLiteral("findme"));
        f.store.setPinned(QStringLiteral("m"), true);
        // The id appears twice in one call and again in the next, so hiding must accept repeats
        // without an error.
        f.store.hideMessages(me, {QStringLiteral("m"), QStringLiteral("m")});
        f.store.hideMessages(me, {QStringLiteral("m")});
        QVERIFY(f.store.listMessages(chat, me, std::nullopt, 10).isEmpty());
        QCOMPARE(f.store.listMessages(chat, bob, std::nullopt, 10).size(), 1);
        // Hiding affects the message list of that one viewer. Pinned messages, search and lookup
        // by id still return the message to me.
        QCOMPARE(f.store.pinnedMessages(chat, me).size(), 1);
        QCOMPARE(f.store.searchMessages(me, QStringLiteral("findme")).size(), 1);
        QVERIFY(f.store.getMessage(QStringLiteral("m"), me));
    }

    void attachments()
    {
        StoreFixture f;
        f.chat(chat, {me});
        f.message(QStringLiteral("m"), chat, 1, me);
        f.store.insertAttachment(Attachment{.id = QStringLiteral("b"), .messageId = QStringLiteral("m"),
                                            .name = QStringLiteral("b.txt"), .mime = QStringLiteral("text/plain"),
                                            .size = 3, .localPath = QStringLiteral("/b")},
                                 1);
        // Added second but with position 0, so it must be listed ahead of b, which has position 1.
        f.attachment(QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("image/png"), 0);
        // Again with no path, another remote id and other columns: only the remote id changes.
        f.store.insertAttachment(Attachment{.id = QStringLiteral("b"), .messageId = QStringLiteral("m"),
                                            .name = QStringLiteral("renamed"), .mime = QStringLiteral("x/y"),
                                            .size = 99, .remoteId = QStringLiteral("r"),
                                            .encKey = QStringLiteral("k")},
                                 5);
        const auto list = f.store.attachmentsOf(QStringLiteral("m"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id, QStringLiteral("a"));
        const Attachment b = list[1];
        QCOMPARE(b.name, QStringLiteral("b.txt"));
        QCOMPARE(b.size, 3);
        // The second insert had no path, and that must not erase the known "/b". Name, size and
        // key also keep their first state, which leaves encKey unset although "k" was passed.
        QCOMPARE(b.localPath, std::optional<QString>(QStringLiteral("/b")));
        QCOMPARE(b.remoteId, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(b.encKey, std::nullopt);

        // Unlike the repeated insert, this call does replace an existing remote id, and it sets
        // key and nonce with it. The path update that follows must leave all three alone.
        f.store.setAttachmentRemote(QStringLiteral("b"), QStringLiteral("r2"), QStringLiteral("key"),
                                    QStringLiteral("v2:nonce"));
        f.store.setAttachmentLocalPath(QStringLiteral("b"), QStringLiteral("/c"));
        const auto saved = f.store.getAttachment(QStringLiteral("b"));
        QCOMPARE(saved->remoteId, std::optional<QString>(QStringLiteral("r2")));
        QCOMPARE(saved->encKey, std::optional<QString>(QStringLiteral("key")));
        QCOMPARE(saved->encNonce, std::optional<QString>(QStringLiteral("v2:nonce")));
        QCOMPARE(saved->localPath, std::optional<QString>(QStringLiteral("/c")));
        QCOMPARE(f.store.getAttachment(QStringLiteral("none")), std::nullopt);
    }

    void reactions()
    {
        StoreFixture f;
        f.chat(chat, {me});
        f.message(QStringLiteral("m"), chat, 1, me);
        // The result is the new state: true when the reaction was added, false when the same call
        // took it away again.
        QVERIFY(f.store.toggleReaction(QStringLiteral("m"), me, QStringLiteral("👍")));
        QVERIFY(!f.store.toggleReaction(QStringLiteral("m"), me, QStringLiteral("👍")));
        QVERIFY(f.store.reactionsOf(QStringLiteral("m")).isEmpty());

        // Four entries become three, since the repeated bob and "b" pair counts once. The order of
        // first appearance is kept, not sorted by user or emoji. bob is not a member of this chat,
        // and his reactions are stored all the same.
        f.store.replaceReactions(QStringLiteral("m"), {{bob, QStringLiteral("b")}, {me, QStringLiteral("a")},
                                                       {bob, QStringLiteral("b")}, {bob, QStringLiteral("a")}});
        QStringList seen;
        for (const Reaction &r : f.store.reactionsOf(QStringLiteral("m")))
            seen << r.userId + u':' + r.emoji;
        QCOMPARE(seen, (QStringList{QStringLiteral("bob:b"), QStringLiteral("me:a"), QStringLiteral("bob:a")}));
        // An empty list is a full replacement too and removes what was there.
        f.store.replaceReactions(QStringLiteral("m"), {});
        QVERIFY(f.store.reactionsOf(QStringLiteral("m")).isEmpty());
    }
};

VARNEL_TEST(TestChatStoreMessages)
#include "test_chat_store_messages.moc"
