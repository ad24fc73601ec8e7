// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_store_fixture.h"
#include "core/errors.h"
#include "test_registry.h"

#include <QTest>

namespace {

using namespace store_ids;

QStringList chatIds(const QList<Chat> &chats)
{
    QStringList out;
    for (const Chat &c : chats)
        out << c.id;
    return out;
}

QStringList memberIdsInOrder(const Chat &chat)
{
    QStringList out;
    for (const ChatMember &m : chat.members)
        out << m.userId;
    return out;
}

// Reads the first column of the first row, so it suits queries like count(*), which give one row
// even for an empty table. The statement must be stepped once before its column is read.
int64_t count(AppDatabase &db, const char *sql)
{
    auto st = db.prepare(QString::fromUtf8(sql));
    st.next();
    return st.int64(0);
}

} // namespace

// Checks how the store keeps and shows chats: upserts, unread counts, list order, last messages,
// sequence numbers, the search for a direct chat, and deletion. Each test builds its own
// StoreFixture, fills it through the fixture's helpers and the store's calls, and then asks the
// store or the tables directly, so the tests share no state and can run in any order. A message
// given sequence 0 is one still waiting for its number.
class TestChatStoreChats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Writes a chat with members, preferences, a message, an attachment and a reaction, then
    // writes the parent rows again. An upsert that replaced a row by deleting it could take the
    // dependent rows along, and the later checks would find them gone.
    void upsertsKeepChildren()
    {
        StoreFixture f;
        f.user(me);
        f.user(bob);
        // The member ann gets no user row in this test, yet has to keep her place as the third
        // member.
        f.chat(QStringLiteral("c"), {me, bob, ann}, ChatType::group, 100);
        f.store.setPrefs(me, QStringLiteral("c"), {.pinned = true});
        f.message(QStringLiteral("m1"), QStringLiteral("c"), 1, bob);
        f.attachment(QStringLiteral("a1"), QStringLiteral("m1"), QStringLiteral("image/png"));
        f.store.toggleReaction(QStringLiteral("m1"), me, QStringLiteral("👍"));

        // Each upsert again, with older times and an unsequenced copy of the message.
        f.store.upsertChat(QStringLiteral("c"), ChatType::group, QStringLiteral("New"), bob, f.at(5), f.at(50),
                           {.e2ee = true, .lastSeq = 3});
        f.user(bob, QStringLiteral("Bobby"));
        // Adding a member who is already there changes the role but not the position: me stays
        // first in the list.
        f.store.addMember(QStringLiteral("c"), me, {.role = QStringLiteral("owner")});
        // The copy brings sequence 0 and a new text. The text must be taken over, while the stored
        // sequence 1 must survive, or the message would turn back into a pending one.
        f.message(QStringLiteral("m1"), QStringLiteral("c"), 0, bob, QStringLiteral("edited"));

        const auto chat = f.store.getChat(QStringLiteral("c"), me);
        QVERIFY(chat);
        QCOMPARE(memberIdsInOrder(*chat), (QStringList{me, bob, ann}));
        QCOMPARE(chat->members[0].role, QStringLiteral("owner"));
        QCOMPARE(chat->members[1].user.displayName, QStringLiteral("Bobby"));
        QCOMPARE(chat->title, QStringLiteral("New"));
        QVERIFY(chat->e2ee);
        QVERIFY(chat->pinned);
        QVERIFY(chat->lastMessage);
        QCOMPARE(chat->lastMessage->seq, 1);
        QCOMPARE(chat->lastMessage->text, std::optional<QString>(QStringLiteral("edited")));
        // The attachment and the reaction hang on m1, so they show that storing the message again
        // did not drop it first.
        QCOMPARE(chat->lastMessage->attachments.size(), 1);
        QCOMPARE(chat->lastMessage->reactions.size(), 1);

        // The creation columns stay; updated_at stays at the newer value; last_seq rises.
        auto row = f.db->prepare(QStringLiteral("SELECT created_by, created_at, updated_at, last_seq FROM chats"));
        QVERIFY(row.next());
        // The second upsert named bob as creator and 5 as creation time; the values of the first
        // insert stay.
        QCOMPARE(row.text(0), me);
        QCOMPARE(row.int64(1), timeutil::toMs(f.at(0)));
        // Of 100 and the later call's 50, the greater is kept, so a late copy of old data can't
        // move the chat down the list.
        QCOMPARE(row.int64(2), timeutil::toMs(f.at(100)));
        QCOMPARE(row.int64(3), 3);
        f.store.upsertChat(QStringLiteral("c"), ChatType::group, QStringLiteral("New"), bob, f.at(5), f.at(50), {});
        QCOMPARE(f.store.nextSeq(QStringLiteral("c")), 4); // a lower last_seq never lowers it
    }

    void unreadCounts()
    {
        StoreFixture f;
        f.chat(QStringLiteral("c"), {me, bob});
        f.message(QStringLiteral("read"), QStringLiteral("c"), 1, bob);
        f.message(QStringLiteral("unread"), QStringLiteral("c"), 2, bob);
        f.message(QStringLiteral("own"), QStringLiteral("c"), 3, me);
        f.message(QStringLiteral("pending"), QStringLiteral("c"), 0, bob);
        f.message(QStringLiteral("deleted"), QStringLiteral("c"), 4, bob);
        f.message(QStringLiteral("hidden"), QStringLiteral("c"), 5, bob);
        f.store.markDeleted(QStringLiteral("deleted"));
        f.store.hideMessages(me, {QStringLiteral("hidden")});
        // Reading up to 1 leaves sequences 2 to 5 to be judged: 3 is the viewer's own and 4 is
        // deleted, which leaves 2 and 5.
        f.store.setReceipt(QStringLiteral("c"), me, 1, 1);
        // "unread" and "hidden" count; own, unsequenced, read and deleted ones do not.
        QCOMPARE(f.store.getChat(QStringLiteral("c"), me)->unread, 2);
        // With a single chat that is neither muted nor archived, the total has to equal that
        // chat's own count.
        QCOMPARE(f.store.totalUnread(me), 2);
        // Bob sees "own" only; his own messages never count.
        QCOMPARE(f.store.getChat(QStringLiteral("c"), bob)->unread, 1);
    }

    // Four chats hold one unread message each. Muting and archiving take a chat out of the total
    // and pinning does not, so plain and pinned give 2.
    void totalUnreadSkipsMutedAndArchived()
    {
        StoreFixture f;
        for (const QString &c : {QStringLiteral("plain"), QStringLiteral("muted"), QStringLiteral("archived"),
                                QStringLiteral("pinned")}) {
            f.chat(c, {me, bob});
            // The chat's name goes into the message id because ids must differ across chats; a
            // repeated id would store the same message again.
            f.message(c + u'1', c, 1, bob);
        }
        f.store.setPrefs(me, QStringLiteral("muted"), {.muted = true});
        f.store.setPrefs(me, QStringLiteral("archived"), {.archived = true});
        f.store.setPrefs(me, QStringLiteral("pinned"), {.pinned = true});
        QCOMPARE(f.store.totalUnread(me), 2);
        // Bob wrote all four messages, so nothing is unread for him.
        QCOMPARE(f.store.totalUnread(bob), 0);
    }

    // The update times are chosen to disagree with the expected order, so that pins, drafts and
    // the archive have to decide it.
    void listChatsOrderAndArchive()
    {
        StoreFixture f;
        f.chat(QStringLiteral("old-pinned"), {me}, ChatType::direct, 10);
        f.chat(QStringLiteral("newest"), {me, bob}, ChatType::direct, 300);
        f.chat(QStringLiteral("old-with-draft"), {me, ann}, ChatType::direct, 100);
        f.chat(QStringLiteral("archived"), {me, QStringLiteral("x")}, ChatType::direct, 500);
        f.chat(QStringLiteral("not-mine"), {bob, ann}, ChatType::direct, 900);
        f.store.setPrefs(me, QStringLiteral("old-pinned"), {.pinned = true});
        f.store.setPrefs(me, QStringLiteral("archived"), {.archived = true});
        // The clock has to be set before the draft is saved. Saved at 400, the draft lifts a chat
        // last updated at 100 above the one updated at 300.
        f.clock.setNow(f.at(400));
        QVERIFY(f.store.saveDraft(me, QStringLiteral("old-with-draft"), QStringLiteral("later")));

        // The pinned chat leads although its time, 10, is the oldest. The archived one is left out
        // although its 500 is the newest of the viewer's chats.
        QCOMPARE(chatIds(f.store.listChats(me)),
                 (QStringList{QStringLiteral("old-pinned"), QStringLiteral("old-with-draft"), QStringLiteral("newest")}));
        QCOMPARE(chatIds(f.store.listChats(me, true)), QStringList{QStringLiteral("archived")});
        QCOMPARE(f.store.listChats(me)[1].draft, QStringLiteral("later"));
        // A viewer who is not a member gets no chat at all, even though it exists, as Bob's call
        // shows.
        QCOMPARE(f.store.getChat(QStringLiteral("not-mine"), me), std::nullopt);
        QVERIFY(f.store.getChat(QStringLiteral("not-mine"), bob));
    }

    // The expected strings pin down each listed chat, and the closing loop then holds the list
    // against getChat. Either check alone would miss something: a fault shared by both reads, or a
    // difference between them.
    void listChatsShowsWhatGetChatShows()
    {
        StoreFixture f;
        f.user(me, QStringLiteral("Me"));
        f.user(bob, QStringLiteral("Bob"));
        f.user(ann, QStringLiteral("Ann"));
        // Members out of name order, one without a user row, a role other than the default.
        f.chat(QStringLiteral("group"), {ann, me, QStringLiteral("ghost"), bob}, ChatType::group, 30);
        f.store.addMember(QStringLiteral("group"), ann, {.role = QStringLiteral("owner")});
        // The values 2 and 1 come out the other way round in the shown member, as
        // bob:member:Bob:1:2.
        f.store.setReceipt(QStringLiteral("group"), bob, 2, 1);
        f.message(QStringLiteral("g1"), QStringLiteral("group"), 1, bob, QStringLiteral("one"), 1);
        f.message(QStringLiteral("g2"), QStringLiteral("group"), 2, me, QStringLiteral("two"), 2);
        // Stored in reverse: a2 has position 1 and a1 has position 0, so the list must sort by
        // position and not by insertion.
        f.attachment(QStringLiteral("a2"), QStringLiteral("g2"), QStringLiteral("image/png"), 1);
        f.attachment(QStringLiteral("a1"), QStringLiteral("g2"), QStringLiteral("image/png"), 0);
        QVERIFY(f.store.toggleReaction(QStringLiteral("g2"), ann, QStringLiteral("+")));
        QVERIFY(f.store.toggleReaction(QStringLiteral("g2"), bob, QStringLiteral("!")));
        // A pending message is the last one; the sequenced ones count as unread.
        f.chat(QStringLiteral("pending"), {me, bob}, ChatType::direct, 20);
        f.message(QStringLiteral("p1"), QStringLiteral("pending"), 1, bob, QStringLiteral("a"), 1);
        // Time 0 is older than p1's time 1, yet p0 is the last message, because a pending message
        // ranks above the sequenced ones.
        f.message(QStringLiteral("p0"), QStringLiteral("pending"), 0, me, QStringLiteral("b"), 0);
        f.store.setPrefs(me, QStringLiteral("pending"), {.muted = true});
        f.chat(QStringLiteral("empty"), {me, ann}, ChatType::direct, 10);
        // A draft saved at 5 is older than the chat's own 10, so it does not lift this chat above
        // the one at 20.
        f.clock.setNow(f.at(5));
        QVERIFY(f.store.saveDraft(me, QStringLiteral("empty"), QStringLiteral("soon")));
        f.chat(QStringLiteral("not-mine"), {bob, ann}, ChatType::direct, 40);
        // Joined after the other chats' memberships: still the last of its chat.
        f.store.addMember(QStringLiteral("group"), QStringLiteral("late"));

        const QList<Chat> listed = f.store.listChats(me);
        QCOMPARE(chatIds(listed), (QStringList{QStringLiteral("group"), QStringLiteral("pending"), QStringLiteral("empty")}));
        // The parts are id, unread count, draft, mute mark, members and last message. Only g1 is
        // unread, since g2 is the viewer's own. The members without a user row show an ellipsis as
        // their name, and g2 counts as delivered although everyone but bob stands at 0:0.
        QCOMPARE(StoreFixture::shown(listed[0]),
                 QStringLiteral("group|1|||ann:owner:Ann:0:0|me:member:Me:0:0|ghost:member:\u2026:0:0|"
                                "bob:member:Bob:1:2|late:member:\u2026:0:0|g2|%1|two|a1|a2|ann+|bob!")
                     .arg(int(MessageStatus::delivered)));
        QCOMPARE(StoreFixture::shown(listed[1]), QStringLiteral("pending|1||muted|me:member:Me:0:0|bob:member:Bob:0:0|p0|%1|b")
                                       .arg(int(MessageStatus::sent)));
        // Without a message the string ends after the members.
        QCOMPARE(StoreFixture::shown(listed[2]), QStringLiteral("empty|0|soon||me:member:Me:0:0|ann:member:Ann:0:0"));
        for (const Chat &chat : listed)
            QCOMPARE(StoreFixture::shown(chat), StoreFixture::shown(*f.store.getChat(chat.id, me)));
    }

    // Follows one chat for two viewers: hiding a message changes the last one for the viewer who
    // hid it, deleting changes it for both.
    void lastMessageIsTheNewestVisible()
    {
        StoreFixture f;
        f.chat(QStringLiteral("c"), {me, bob});
        // The pending message is older, 10 against 50, and still comes out as the last one.
        f.message(QStringLiteral("pending"), QStringLiteral("c"), 0, me, QStringLiteral("p"), 10);
        f.message(QStringLiteral("later"), QStringLiteral("c"), 2, bob, QStringLiteral("x"), 50);
        // The list reads a viewer who hides something and one who hides nothing apart: both must
        // show what getChat shows.
        const auto lastShown = [&f](const QString &viewer) {
            const QList<Chat> listed = f.store.listChats(viewer);
            const std::optional<Message> got = f.store.getChat(QStringLiteral("c"), viewer)->lastMessage;
            const QString expected = got ? got->id : QStringLiteral("none");
            // A mismatch is returned as text in place of an id, so the comparison at the call
            // fails and prints the reason. The list must also hold exactly this one chat.
            if (listed.size() != 1 || (listed[0].lastMessage ? listed[0].lastMessage->id : QStringLiteral("none")) != expected)
                return QStringLiteral("list and getChat differ");
            return expected;
        };
        QCOMPARE(lastShown(me), QStringLiteral("pending"));
        f.store.hideMessages(me, {QStringLiteral("pending")});
        QCOMPARE(lastShown(me), QStringLiteral("later"));
        QCOMPARE(lastShown(bob), QStringLiteral("pending"));
        f.store.markDeleted(QStringLiteral("later"));
        // Hiding took away one message and deletion the other. A deleted message is passed over,
        // so no last message is left for this viewer.
        QCOMPARE(lastShown(me), QStringLiteral("none"));
        QCOMPARE(lastShown(bob), QStringLiteral("pending"));
    }

    // A membership can exist before the user's profile is known. The member is still listed under
    // the real id, with placeholder values for the rest.
    void memberWithoutUserRow()
    {
        StoreFixture f;
        f.user(me, QStringLiteral("Me"));
        f.chat(QStringLiteral("c"), {me, QStringLiteral("ghost")});
        const auto chat = f.store.getChat(QStringLiteral("c"), me);
        QCOMPARE(chat->members[0].user.displayName, QStringLiteral("Me"));
        const UserProfile ghost = chat->members[1].user;
        QCOMPARE(ghost.id, QStringLiteral("ghost"));
        QCOMPARE(ghost.username, QString());
        // The placeholder is the single ellipsis character, while the user name stays empty, so
        // the two can be told apart from a real profile.
        QCOMPARE(ghost.displayName, QStringLiteral("\u2026"));
        QCOMPARE(ghost.avatarPath, std::nullopt);
    }

    void sequenceNumbers()
    {
        StoreFixture f;
        f.chat(QStringLiteral("c"), {me});
        QCOMPARE(f.store.maxSeq(QStringLiteral("c")), 0);
        // Each call hands out a number and remembers it, though no message uses it yet: the second
        // call gives 2 and not 1 again.
        QCOMPARE(f.store.nextSeq(QStringLiteral("c")), 1);
        QCOMPARE(f.store.nextSeq(QStringLiteral("c")), 2);
        // A chat that doesn't exist raises an error instead of starting a count at 1.
        QVERIFY_THROWS_EXCEPTION(StateError, f.store.nextSeq(QStringLiteral("missing")));
        f.message(QStringLiteral("m"), QStringLiteral("c"), 7, me);
        // Deletion leaves the sequence in place, so maxSeq still answers 7 and the number is not
        // taken for free.
        f.store.markDeleted(QStringLiteral("m"));
        QCOMPARE(f.store.maxSeq(QStringLiteral("c")), 7);

        f.store.touchChat(QStringLiteral("c"), f.at(100), 9);
        // Older and lower than the call before, this one must change neither column: 100 and 9
        // stay.
        f.store.touchChat(QStringLiteral("c"), f.at(50), 3);
        auto row = f.db->prepare(QStringLiteral("SELECT updated_at, last_seq FROM chats WHERE id = 'c'"));
        QVERIFY(row.next());
        QCOMPARE(row.int64(0), timeutil::toMs(f.at(100)));
        QCOMPARE(row.int64(1), 9);
        f.store.setChatTitle(QStringLiteral("c"), QStringLiteral("T"));
        QCOMPARE(f.store.getChat(QStringLiteral("c"), me)->title, QStringLiteral("T"));
    }

    // The first three chats each miss one condition: saved has a single member, group has the
    // right two but the wrong type, and three has one member too many.
    void directChatWith()
    {
        StoreFixture f;
        f.chat(QStringLiteral("saved"), {me});
        f.chat(QStringLiteral("group"), {me, bob}, ChatType::group);
        f.chat(QStringLiteral("three"), {me, bob, ann});
        QCOMPARE(f.store.directChatWith(me, bob), std::nullopt);
        // Asking for oneself finds nothing, even though saved is a chat with only this member.
        QCOMPARE(f.store.directChatWith(me, me), std::nullopt);
        f.chat(QStringLiteral("direct"), {me, bob});
        QCOMPARE(f.store.directChatWith(me, bob), std::optional<QString>(QStringLiteral("direct")));
        // The order of the two users makes no difference.
        QCOMPARE(f.store.directChatWith(bob, me), std::optional<QString>(QStringLiteral("direct")));
        // Equal ids would otherwise find this chat of "me" with someone else.
        QCOMPARE(f.store.directChatWith(bob, bob), std::nullopt);
    }

    // The second chat gets rows of its own, so the counts show both that the deleted chat's rows
    // are gone and that the deletion stops there.
    void deleteChatCascades()
    {
        StoreFixture f;
        f.chat(QStringLiteral("c"), {me, bob});
        f.chat(QStringLiteral("keep"), {me, bob});
        f.store.setPrefs(me, QStringLiteral("c"), {.muted = true});
        f.store.saveDraft(me, QStringLiteral("c"), QStringLiteral("d"));
        f.message(QStringLiteral("m"), QStringLiteral("c"), 1, bob);
        f.message(QStringLiteral("k"), QStringLiteral("keep"), 1, bob);
        f.attachment(QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("text/plain"));
        f.store.toggleReaction(QStringLiteral("m"), me, QStringLiteral("x"));
        f.store.hideMessages(me, {QStringLiteral("m")});
        f.store.deleteChat(QStringLiteral("c"));
        QCOMPARE(count(*f.db, "SELECT count(*) FROM chats"), 1);
        // Both remaining members belong to keep; the two of the deleted chat went with it.
        QCOMPARE(count(*f.db, "SELECT count(*) FROM chat_members"), 2);
        QCOMPARE(count(*f.db, "SELECT count(*) FROM chat_prefs"), 0);
        QCOMPARE(count(*f.db, "SELECT count(*) FROM messages"), 1);
        QCOMPARE(count(*f.db, "SELECT count(*) FROM attachments"), 0);
        QCOMPARE(count(*f.db, "SELECT count(*) FROM reactions"), 0);
        // The only draft was saved in the deleted chat, so this 1 means that the draft row
        // outlives its chat, unlike the preferences row.
        QCOMPARE(count(*f.db, "SELECT count(*) FROM drafts"), 1);
        // The same holds for the mark on the hidden message: it stays after the message itself is
        // gone.
        QCOMPARE(count(*f.db, "SELECT count(*) FROM hidden_messages"), 1);
    }
};

VARNEL_TEST(TestChatStoreChats)
#include "test_chat_store_chats.moc"
