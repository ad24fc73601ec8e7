// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_store_fixture.h"
#include "core/errors.h"
#include "test_registry.h"

#include <QTest>

using namespace store_ids;

// Checks the chat store's membership, receipt, preference and draft calls by writing through a
// fresh StoreFixture and reading the result back with getChat, memberIds or draft. Qt Test runs
// each slot on its own, so no stored state passes between them. drafts_data supplies the rows that
// drafts fetches by column name. Shared themes are merging a repeated write into what is stored
// and keeping one user's values apart from another's.
class TestChatStoreMembers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addMemberRaisesAndKeepsPlace()
    {
        StoreFixture f;
        f.chat(chat, {me});
        f.store.addMember(chat, bob, {.lastReadSeq = 5, .lastDeliveredSeq = 8});
        f.store.addMember(chat, ann);
        // Second add of bob merges field by field: read stays at max(5, 2) = 5, delivered rises to
        // max(8, 9) = 9, and the role is replaced. He keeps index 1, ahead of ann, who was added
        // in between.
        f.store.addMember(chat, bob, {.role = QStringLiteral("admin"), .lastReadSeq = 2, .lastDeliveredSeq = 9});
        const auto members = f.store.getChat(chat, me)->members;
        QCOMPARE(members.size(), 3);
        QCOMPARE(members[1].userId, bob);
        QCOMPARE(members[1].role, QStringLiteral("admin"));
        QCOMPARE(members[1].lastReadSeq, 5);
        QCOMPARE(members[1].lastDeliveredSeq, 9);
        QCOMPARE(members[2].userId, ann);
        QVERIFY(f.store.isMember(chat, ann));
        QVERIFY(!f.store.isMember(chat, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(SqliteException, f.store.addMember(QStringLiteral("no-chat"), me));
    }

    void receiptsNeverLower()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        // Arguments are delivered, then read. Reading implies delivery, so a delivered value of 5
        // with read 7 is stored as 7 and 7.
        f.store.setReceipt(chat, bob, 5, 7);
        f.store.setReceipt(chat, bob, 3);
        const auto member = f.store.getChat(chat, me)->member(bob);
        QCOMPARE(member->lastReadSeq, 7);
        QCOMPARE(member->lastDeliveredSeq, 7);
        // With the read argument left out, only delivered moves: it rises to 9 while read stays at
        // 7.
        f.store.setReceipt(chat, bob, 9);
        QCOMPARE(f.store.getChat(chat, me)->member(bob)->lastDeliveredSeq, 9);
        QCOMPARE(f.store.getChat(chat, me)->member(bob)->lastReadSeq, 7);
    }

    void retainMembers()
    {
        StoreFixture f;
        f.chat(chat, {me, bob, ann});
        // The list acts as a filter on current members: bob is dropped because he is not in it,
        // and "new" is not added.
        f.store.retainMembers(chat, {me, ann, QStringLiteral("new")});
        QStringList ids = f.store.memberIds(chat);
        ids.sort();
        QCOMPARE(ids, (QStringList{ann, me}));
        f.store.removeMember(chat, ann);
        QCOMPARE(f.store.memberIds(chat), QStringList{me});
    }

    void prefsSetOnlyTheGivenFlags()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        f.store.setPrefs(me, chat, {});
        auto c = f.store.getChat(chat, me);
        QVERIFY(!c->pinned && !c->archived && !c->muted);
        f.store.setPrefs(me, chat, {.archived = true, .pinned = true});
        // A flag that is not given keeps its value, so archived survives this call, while an
        // explicit false does clear pinned.
        f.store.setPrefs(me, chat, {.muted = true, .pinned = false});
        c = f.store.getChat(chat, me);
        QVERIFY(c->archived);
        QVERIFY(c->muted);
        QVERIFY(!c->pinned);
        // Per viewer.
        QVERIFY(!f.store.getChat(chat, bob)->muted);
        QVERIFY_THROWS_EXCEPTION(SqliteException, f.store.setPrefs(me, QStringLiteral("no-chat"), {.muted = true}));
    }

    void drafts_data()
    {
        QTest::addColumn<QString>("stored"); // empty: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("after");
        // Spaces around real text are stored as typed; trimming decides only whether a draft is
        // blank.
        QTest::newRow("new") << QString() << QStringLiteral(" hi ") << true << QStringLiteral(" hi ");
        QTest::newRow("unchanged") << QStringLiteral("hi") << QStringLiteral("hi") << false << QStringLiteral("hi");
        QTest::newRow("changed") << QStringLiteral("hi") << QStringLiteral("hi!") << true << QStringLiteral("hi!");
        QTest::newRow("blank deletes") << QStringLiteral("hi") << QStringLiteral("  ") << true << QString();
        QTest::newRow("blank, none") << QString() << QStringLiteral("  ") << false << QString();
        // No-break space and em space count as blank too, so an ASCII-only check would fail this
        // row.
        QTest::newRow("unicode blank") << QStringLiteral("hi") << QStringLiteral("\u00a0\u2003") << true << QString();
    }
    void drafts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(bool, changed);
        QFETCH(QString, after);
        StoreFixture f;
        f.chat(chat, {me});
        if (!stored.isEmpty())
            QVERIFY(f.store.saveDraft(me, chat, stored));
        // The return value tells whether the stored draft changed, so saving the same text again,
        // or a blank over nothing, gives false.
        QCOMPARE(f.store.saveDraft(me, chat, text), changed);
        QCOMPARE(f.store.draft(me, chat), after);
        QCOMPARE(f.store.getChat(chat, me)->draft, after);
        QCOMPARE(f.store.draft(bob, chat), QString());
    }
};

VARNEL_TEST(TestChatStoreMembers)
#include "test_chat_store_members.moc"
