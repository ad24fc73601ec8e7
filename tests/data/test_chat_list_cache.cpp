// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "chat_store_fixture.h"
#include "data/backup.h"
#include "data/slice_readers.h"
#include "data/store_reader.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <iterator>
#include <stdexcept>

namespace {

using namespace store_ids;

QString described(const UserProfile &u)
{
    return QStringList{u.id, u.username, u.displayName, u.bio, u.avatarPath.value_or(QStringLiteral("-")), u.emojiStatus}
        .join(u',');
}

QString described(const Message &m)
{
    QStringList parts{m.id, m.chatId, QString::number(m.seq), m.senderId, m.kind, m.text.value_or(QStringLiteral("-")),
                      m.replyToId.value_or(QStringLiteral("-")), m.forwardedFromId.value_or(QStringLiteral("-")),
                      QString::number(timeutil::toMs(m.createdAt)),
                      m.editedAt ? QString::number(timeutil::toMs(*m.editedAt)) : QStringLiteral("-"),
                      QString::number(m.deleted), QString::number(m.pinned), QString::number(int(m.status)),
                      QString::number(m.encrypted), QString::number(m.decryptFailed)};
    for (const Attachment &a : m.attachments)
        parts << QStringList{a.id, a.messageId, a.name, a.mime, QString::number(a.size),
                             a.localPath.value_or(QStringLiteral("-")), a.remoteId.value_or(QStringLiteral("-"))}
                     .join(u'/');
    for (const Reaction &r : m.reactions)
        parts << r.userId + u'+' + r.emoji;
    return parts.join(u',');
}

// Every field of every listed chat, one line each.
QStringList described(const QList<Chat> &chats)
{
    QStringList out;
    for (const Chat &c : chats) {
        QStringList parts{c.id, chatTypeName(c.type), c.title, QString::number(c.pinned), QString::number(c.archived),
                          QString::number(c.muted), QString::number(c.unread), c.draft, QString::number(c.e2ee)};
        for (const ChatMember &m : c.members)
            parts << QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(m.userId, m.role)
                         .arg(m.lastReadSeq)
                         .arg(m.lastDeliveredSeq)
                         .arg(described(m.user));
        parts << (c.lastMessage ? described(*c.lastMessage) : QStringLiteral("no message"));
        out << parts.join(u'|');
    }
    return out;
}

const QStringList kViewers{me, bob};

// Both viewers' lists, archived and not, as the store answers them.
QStringList lists(ChatStore &store)
{
    QStringList out;
    for (const QString &viewer : kViewers) {
        for (const bool archived : {false, true})
            out << QStringLiteral("%1 %2:").arg(viewer).arg(archived) << described(store.listChats(viewer, archived));
    }
    return out;
}

// The same lists asked through a reader, which reads a list in full on its own connection.
QStringList lists(StoreReader &reader, ChatStore &store)
{
    QStringList out;
    for (const QString &viewer : kViewers) {
        for (const bool archived : {false, true})
            out << QStringLiteral("%1 %2:").arg(viewer).arg(archived)
                << described(QCoro::waitFor(reader.listChats(store, viewer, archived)));
    }
    return out;
}

// Chats of every kind for both viewers: a group with a pending last message of mine, a
// direct chat whose last message has attachments and reactions, an archived one, one of
// Bob's alone, one with a member who has no user row.
void seed(StoreFixture &f)
{
    f.user(me, QStringLiteral("Me"));
    f.user(bob, QStringLiteral("Bob"));
    f.user(ann, QStringLiteral("Ann"));
    f.chat(QStringLiteral("group"), {me, bob, ann}, ChatType::group, 30);
    f.message(QStringLiteral("g1"), QStringLiteral("group"), 1, bob, QStringLiteral("one"), 1);
    f.message(QStringLiteral("g2"), QStringLiteral("group"), 2, me, QStringLiteral("two"), 2);
    f.message(QStringLiteral("g0"), QStringLiteral("group"), 0, me, QStringLiteral("pending"), 3);
    f.chat(QStringLiteral("direct"), {me, bob}, ChatType::direct, 20);
    f.message(QStringLiteral("d1"), QStringLiteral("direct"), 1, bob, QStringLiteral("hello"), 4);
    f.message(QStringLiteral("d2"), QStringLiteral("direct"), 2, me, QStringLiteral("photo"), 5);
    f.attachment(QStringLiteral("a1"), QStringLiteral("d2"), QStringLiteral("image/png"));
    f.store.toggleReaction(QStringLiteral("d2"), bob, QStringLiteral("+"));
    f.chat(QStringLiteral("archived"), {me, bob, QStringLiteral("ghost")}, ChatType::group, 10);
    f.message(QStringLiteral("r1"), QStringLiteral("archived"), 1, QStringLiteral("ghost"), QStringLiteral("old"), 6);
    f.store.setPrefs(me, QStringLiteral("archived"), {.archived = true});
    f.chat(QStringLiteral("bobs"), {bob, ann}, ChatType::direct, 40);
    f.message(QStringLiteral("b1"), QStringLiteral("bobs"), 1, ann, QStringLiteral("psst"), 7);
    f.clock.setNow(f.at(100));
}

// A backup of another workspace, restored over the fixture's.
void restoreOther(StoreFixture &f)
{
    StoreFixture other;
    seed(other);
    other.message(QStringLiteral("n1"), QStringLiteral("group"), 3, ann, QStringLiteral("restored"), 50);
    other.store.deleteChat(QStringLiteral("direct"));
    const QString password = QStringLiteral("correct horse");
    const QByteArray backup = QCoro::waitFor(Backup::create(*other.db, password));
    QTemporaryDir files;
    QCoro::waitFor(Backup::restore(*f.db, backup, password, files.path()));
}

// A write the list must show, made past the store's own calls: a second connection.
void writeFromAnotherConnection(StoreFixture &f)
{
    auto second = AppDatabase::attach(f.file.path(), TempDatabase::key());
    second->cached("UPDATE chats SET title = 'Renamed' WHERE id = 'group'").run();
    second->close();
}

// A message written and then rolled back, with the list read inside the transaction.
void rolledBack(StoreFixture &f)
{
    try {
        f.db->tx([&f] {
            f.message(QStringLiteral("gone"), QStringLiteral("group"), 0, bob, QStringLiteral("never"), 90);
            QCOMPARE(f.store.listChats(me).first().lastMessage->id, QStringLiteral("gone"));
            throw std::runtime_error("roll back");
        });
    } catch (const std::runtime_error &) {
    }
    // Then a write the list must show.
    f.store.setChatTitle(QStringLiteral("direct"), QStringLiteral("after"));
}

struct Write
{
    const char *name;
    void (*apply)(StoreFixture &f);
};

const Write kWrites[] = {
    {"message insert", [](StoreFixture &f) { f.message(QStringLiteral("g3"), QStringLiteral("group"), 3, bob, QStringLiteral("three"), 60); }},
    {"message re-stored", [](StoreFixture &f) { f.message(QStringLiteral("d2"), QStringLiteral("direct"), 2, me, QStringLiteral("again"), 5); }},
    {"message edit", [](StoreFixture &f) { f.store.updateText(QStringLiteral("d2"), QStringLiteral("edited"), f.at(70)); }},
    {"message status", [](StoreFixture &f) { f.store.setStatus(QStringLiteral("g0"), MessageStatus::sent, 3); }},
    {"message pin", [](StoreFixture &f) { f.store.setPinned(QStringLiteral("d2"), true); }},
    {"message delete", [](StoreFixture &f) { f.db->prepare(QStringLiteral("DELETE FROM messages WHERE id = 'd2'")).run(); }},
    {"tombstone", [](StoreFixture &f) { f.store.markDeleted(QStringLiteral("d2")); }},
    {"hide", [](StoreFixture &f) { f.store.hideMessages(me, {QStringLiteral("g0")}); }},
    {"attachment added", [](StoreFixture &f) { f.attachment(QStringLiteral("a2"), QStringLiteral("d2"), QStringLiteral("text/plain"), 1); }},
    {"attachment path", [](StoreFixture &f) { f.store.setAttachmentLocalPath(QStringLiteral("a1"), QStringLiteral("/here")); }},
    {"reaction", [](StoreFixture &f) { f.store.toggleReaction(QStringLiteral("d2"), bob, QStringLiteral("+")); }},
    {"reactions replaced", [](StoreFixture &f) { f.store.replaceReactions(QStringLiteral("d2"), {Reaction{.userId = me, .emoji = QStringLiteral("!")}}); }},
    {"receipt", [](StoreFixture &f) { f.store.setReceipt(QStringLiteral("direct"), bob, 2); }},
    {"read mark", [](StoreFixture &f) { f.store.setReceipt(QStringLiteral("group"), me, 2, 2); }},
    {"member added", [](StoreFixture &f) { f.store.addMember(QStringLiteral("bobs"), me); }},
    {"member removed", [](StoreFixture &f) { f.store.removeMember(QStringLiteral("group"), bob); }},
    {"members retained", [](StoreFixture &f) { f.store.retainMembers(QStringLiteral("group"), {me, bob}); }},
    {"role", [](StoreFixture &f) { f.store.addMember(QStringLiteral("group"), ann, {.role = QStringLiteral("admin")}); }},
    {"user profile", [](StoreFixture &f) { f.user(ann, QStringLiteral("Anna")); }},
    {"user avatar", [](StoreFixture &f) { f.store.setAvatar(bob, QStringLiteral("/avatars/bob.png")); }},
    {"user row for a ghost", [](StoreFixture &f) { f.user(QStringLiteral("ghost"), QStringLiteral("Casper")); }},
    {"pin", [](StoreFixture &f) { f.store.setPrefs(me, QStringLiteral("direct"), {.pinned = true}); }},
    {"archive", [](StoreFixture &f) { f.store.setPrefs(bob, QStringLiteral("group"), {.archived = true}); }},
    {"unarchive", [](StoreFixture &f) { f.store.setPrefs(me, QStringLiteral("archived"), {.archived = false}); }},
    {"mute", [](StoreFixture &f) { f.store.setPrefs(me, QStringLiteral("group"), {.muted = true}); }},
    {"draft", [](StoreFixture &f) { f.store.saveDraft(me, QStringLiteral("archived"), QStringLiteral("soon")); }},
    {"chat upsert", [](StoreFixture &f) { f.store.upsertChat(QStringLiteral("direct"), ChatType::direct, QStringLiteral("T"), me, f.at(0), f.at(99), {.e2ee = true}); }},
    {"chat touched", [](StoreFixture &f) { f.store.touchChat(QStringLiteral("archived"), f.at(80), 1); }},
    {"new chat", [](StoreFixture &f) { f.chat(QStringLiteral("new"), {bob, me}, ChatType::direct, 5); }},
    {"deleteChat", [](StoreFixture &f) { f.store.deleteChat(QStringLiteral("group")); }},
    {"restore", restoreOther},
    {"another connection", writeFromAnotherConnection},
    {"rolled back", rolledBack},
};

} // namespace

class TestChatListCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listAfterEachWriteEqualsAFreshRead_data()
    {
        QTest::addColumn<int>("write");
        for (int i = 0; i < int(std::size(kWrites)); ++i)
            QTest::newRow(kWrites[i].name) << i;
    }

    void listAfterEachWriteEqualsAFreshRead()
    {
        QFETCH(int, write);
        StoreFixture f;
        seed(f);
        const QStringList before = lists(f.store); // kept by the store from here on
        kWrites[write].apply(f);
        const QStringList after = lists(f.store);
        ChatStore fresh(*f.db, f.clock);
        QCOMPARE(after, lists(fresh));
        QVERIFY2(after != before, "the write shows in no list");
        // Asked again, unchanged, the kept lists stay equal.
        QCOMPARE(lists(f.store), after);
    }

    void listReadOnTheWorkerEqualsAFreshReadAfterEachWrite_data() { listAfterEachWriteEqualsAFreshRead_data(); }

    // The worker's whole read is kept as of the change seen when it was asked, so a write made
    // while it runs (before or after its snapshot) is mended on the next list, never lost.
    void listReadOnTheWorkerEqualsAFreshReadAfterEachWrite()
    {
        QFETCH(int, write);
        StoreFixture f;
        seed(f);
        StoreReader reader(f.db->attacher());
        QCoro::Task<QList<Chat>> inFlight = reader.listChats(f.store, me, false);
        kWrites[write].apply(f);
        QCoro::waitFor(std::move(inFlight));
        ChatStore fresh(*f.db, f.clock);
        QCOMPARE(lists(reader, f.store), lists(fresh));
        // Kept: a second write is mended where the list is asked for.
        f.store.setChatTitle(QStringLiteral("archived"), QStringLiteral("second"));
        QCOMPARE(lists(reader, f.store), lists(fresh));
    }

    void listReadInSlicesEqualsAFreshReadAfterEachWrite_data() { listAfterEachWriteEqualsAFreshRead_data(); }

    // Whole reads split over helper connections, each table in spans that the slices take in
    // turn: the seed's memberships of two chats lie in several spans each, and a member added
    // later lies in another.
    void listReadInSlicesEqualsAFreshReadAfterEachWrite()
    {
        QFETCH(int, write);
        StoreFixture f;
        seed(f);
        f.store.readWholeListsWith(std::make_shared<SliceReaders>(f.db->attacher(), 3));
        kWrites[write].apply(f);
        ChatStore fresh(*f.db, f.clock);
        QCOMPARE(lists(f.store), lists(fresh));
        f.store.setChatTitle(QStringLiteral("archived"), QStringLiteral("second"));
        QCOMPARE(lists(f.store), lists(fresh));
    }

    // Many changes to a kept list: the reader's whole read replaces it, in both modes, for the
    // viewer it was read for, and the other viewer's kept list stays and is mended.
    void aWholeReadReplacesAKeptList()
    {
        StoreFixture f;
        seed(f);
        StoreReader reader(f.db->attacher());
        QCOMPARE(lists(reader, f.store), lists(f.store));
        for (int i = 0; i < 20; ++i)
            f.chat(QStringLiteral("new%1").arg(i), {me, bob}, ChatType::group, 200 + i);
        f.store.setPrefs(me, QStringLiteral("archived"), {.archived = false});
        ChatStore fresh(*f.db, f.clock);
        QCOMPARE(lists(reader, f.store), lists(fresh));
        QCOMPARE(QCoro::waitFor(reader.listChats(f.store, me, false)).first().id, QStringLiteral("new19"));
        // Asked again, unchanged: the adopted list answers.
        QCOMPARE(lists(reader, f.store), lists(fresh));
    }

    // A whole read hands out an unchanged chat's members as the list the last one gave, which
    // the home list then compares at once; a chat whose member changed gets a list of its own.
    void unchangedMembersAreTheLastReadsOwnList()
    {
        StoreFixture f;
        seed(f);
        const auto membersOf = [&f] {
            QHash<QString, QList<ChatMember>> out;
            for (const ChatListRow &row : f.store.chatListRows(me))
                out.insert(row.chat.id, row.chat.members);
            return out;
        };
        const QHash<QString, QList<ChatMember>> first = membersOf();
        f.user(ann, QStringLiteral("Ann Renamed"));
        const QHash<QString, QList<ChatMember>> second = membersOf();
        QCOMPARE(second.value(QStringLiteral("direct")).constData(), first.value(QStringLiteral("direct")).constData());
        QVERIFY(second.value(QStringLiteral("group")).constData() != first.value(QStringLiteral("group")).constData());
        QCOMPARE(second.value(QStringLiteral("group")).last().user.displayName, QStringLiteral("Ann Renamed"));
    }

    void listThroughAClosedReaderFails()
    {
        StoreFixture f;
        seed(f);
        StoreReader reader(f.db->attacher());
        reader.close();
        QCOMPARE(outcomeOf(reader.listChats(f.store, me, false)), QStringLiteral("Bad state: the reader is closed"));
        // A kept list needs no reader.
        f.store.listChats(me);
        QCOMPARE(QCoro::waitFor(reader.listChats(f.store, me, false)).size(), 2);
    }

    void listInsideATransactionIsReadFresh()
    {
        StoreFixture f;
        seed(f);
        QCOMPARE(f.store.listChats(me).size(), 2);
        f.db->tx([&f] {
            f.chat(QStringLiteral("inside"), {me}, ChatType::direct, 50);
            QCOMPARE(f.store.listChats(me).first().id, QStringLiteral("inside"));
        });
        QCOMPARE(f.store.listChats(me).first().id, QStringLiteral("inside"));
    }
};

VARNEL_TEST(TestChatListCache)
#include "test_chat_list_cache.moc"
