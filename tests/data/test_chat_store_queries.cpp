// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_store_fixture.h"
#include "test_registry.h"

#include <QTest>

namespace {

using namespace store_ids;

} // namespace

// Checks the chat store's list queries: paging, search, shared content and the calendar lookups.
// Each slot builds chats in its own StoreFixture, adds messages with chosen seq numbers and times,
// and compares returned ids, so both selection and order are tested. Decoy messages are there to
// be left out, which shows that a filter really works. Deleted and hidden messages are treated
// differently from query to query, so the expected ids depend on the call. SharedKind is declared
// as a metatype for use as a test data column.
Q_DECLARE_METATYPE(SharedKind)

class TestChatStoreQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paging()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        // The pending one was made first; it still sorts as the newest.
        f.message(QStringLiteral("pending"), chat, 0, me, QStringLiteral("p"), 1);
        f.message(QStringLiteral("s1"), chat, 1, bob, QStringLiteral("a"), 10);
        f.message(QStringLiteral("s2"), chat, 2, bob, QStringLiteral("b"), 20);
        f.message(QStringLiteral("s3"), chat, 3, bob, QStringLiteral("c"), 30);
        // The limit picks the newest two, but the page is returned oldest first.
        QCOMPARE(f.ids(f.store.listMessages(chat, me, std::nullopt, 2)),
                 (QStringList{QStringLiteral("s3"), QStringLiteral("pending")}));
        // The bound is exclusive, so a page before seq 3 holds s1 and s2.
        QCOMPARE(f.ids(f.store.listMessages(chat, me, 3, 2)), (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
        // Nothing sequenced lies before 1. The pending message has seq 0 and must not slip in
        // through a plain "seq < 1" comparison.
        QCOMPARE(f.ids(f.store.listMessages(chat, me, 1, 2)), QStringList());
        QCOMPARE(f.ids(f.store.listMessages(chat, me, std::nullopt, 10)),
                 (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"), QStringLiteral("pending")}));
        // Two pending messages keep their creation order at the end.
        f.message(QStringLiteral("pending2"), chat, 0, me, QStringLiteral("q"), 40);
        // Pending messages count toward the limit, so the two of them fill the page and push s3
        // out.
        QCOMPARE(f.ids(f.store.listMessages(chat, me, std::nullopt, 2)),
                 (QStringList{QStringLiteral("pending"), QStringLiteral("pending2")}));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // As a LIKE wildcard the percent sign would also match "only 50 left"; taken literally, it
        // finds just "save 50% now".
        QTest::newRow("percent literal") << QStringLiteral("50%") << QStringList{QStringLiteral("pct")};
        // An unescaped underscore matches any one character and would bring in "x axb y".
        QTest::newRow("underscore literal") << QStringLiteral("a_b") << QStringList{QStringLiteral("under")};
        // If the backslash were swallowed as an escape character, the query would turn into "c:x"
        // and hit the cx message instead of the path.
        QTest::newRow("backslash literal") << QStringLiteral("c:\\x") << QStringList{QStringLiteral("path")};
        QTest::newRow("case folded, trimmed") << QStringLiteral("  ÄPFEL ") << QStringList{QStringLiteral("apple")};
        QTest::newRow("newest first") << QStringLiteral("50") << QStringList{QStringLiteral("fifty"), QStringLiteral("pct")};
        // Blank after trimming must give no results; an empty pattern would match every text.
        QTest::newRow("blank") << QStringLiteral(" \t ") << QStringList();
        // The word does exist, but in a chat where bob is the only member, so me must not find it.
        QTest::newRow("not a member") << QStringLiteral("elsewhere") << QStringList();
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        StoreFixture f;
        f.chat(chat, {me, bob});
        f.chat(QStringLiteral("foreign"), {bob});
        f.message(QStringLiteral("pct"), chat, 1, bob, QStringLiteral("save 50% now"), 1);
        f.message(QStringLiteral("fifty"), chat, 2, bob, QStringLiteral("only 50 left"), 2);
        f.message(QStringLiteral("under"), chat, 3, bob, QStringLiteral("x a_b y"), 3);
        f.message(QStringLiteral("axb"), chat, 4, bob, QStringLiteral("x axb y"), 4);
        f.message(QStringLiteral("path"), chat, 5, bob, QStringLiteral("in C:\\X\\y"), 5);
        f.message(QStringLiteral("cx"), chat, 6, bob, QStringLiteral("in c:x"), 6);
        f.message(QStringLiteral("apple"), chat, 7, bob, QStringLiteral("Äpfel"), 7);
        f.message(QStringLiteral("foreign"), QStringLiteral("foreign"), 1, bob, QStringLiteral("elsewhere"), 8);
        QCOMPARE(f.ids(f.store.searchMessages(me, query)), found);
    }

    void searchKeepsTheNewestHundred()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        QStringList newest;
        // 105 matches are made and the first five are left out of the expectation, leaving m105
        // down to m6, which is exactly 100. Prepending puts the newest first.
        for (int i = 1; i <= 105; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            f.message(id, chat, i, bob, QStringLiteral("word %1").arg(i), i);
            if (i > 5)
                newest.prepend(id);
        }
        // The newest match is deleted (left out), the next one hidden (kept).
        f.message(QStringLiteral("gone"), chat, 106, bob, QStringLiteral("word"), 106);
        f.store.markDeleted(QStringLiteral("gone"));
        f.store.hideMessages(me, {QStringLiteral("m105")});
        // Deleted messages must be filtered before the limit applies. Taking the newest 100 first
        // would pick up "gone", and removing it afterwards would leave 99, with m6 missing.
        QCOMPARE(f.ids(f.store.searchMessages(me, QStringLiteral("WORD"))), newest);
    }

    void searchWithinOneChat()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        f.chat(QStringLiteral("d"), {me});
        f.message(QStringLiteral("here"), chat, 1, bob, QStringLiteral("word"), 1);
        f.message(QStringLiteral("there"), QStringLiteral("d"), 1, me, QStringLiteral("word"), 2);
        // Both messages have seq 1 in their own chats, so hits across chats are ordered by time:
        // "there" at 2 comes before "here" at 1.
        QCOMPARE(f.ids(f.store.searchMessages(me, QStringLiteral("word"))),
                 (QStringList{QStringLiteral("there"), QStringLiteral("here")}));
        QCOMPARE(f.ids(f.store.searchMessages(me, QStringLiteral("word"), chat)), QStringList{QStringLiteral("here")});
        // Status comes from each hit's own chat: "d" is saved messages, so "there" reads as read.
        QCOMPARE(f.store.searchMessages(me, QStringLiteral("word"))[0].status, MessageStatus::read);
    }

    void shared_data()
    {
        QTest::addColumn<SharedKind>("kind");
        QTest::addColumn<QStringList>("found");
        // The mime type is compared without regard to case, as the image is stored as "IMAGE/png".
        // Results are newest first.
        QTest::newRow("media") << SharedKind::media << QStringList{QStringLiteral("video"), QStringLiteral("image")};
        // Files are the attachments that are not image, video or audio. The zip would qualify as
        // well, but it is hidden for me, and unlike search this query respects that.
        QTest::newRow("files") << SharedKind::files << QStringList{QStringLiteral("pdf")};
        QTest::newRow("links") << SharedKind::links
                               << QStringList{QStringLiteral("www"), QStringLiteral("https"), QStringLiteral("http")};
        QTest::newRow("audio") << SharedKind::audio << QStringList{QStringLiteral("voice")};
    }
    void shared()
    {
        QFETCH(SharedKind, kind);
        QFETCH(QStringList, found);
        StoreFixture f;
        f.chat(chat, {me, bob});
        // The one number serves as both seq and time, so the two orders agree. The message has no
        // text, which keeps it out of the links result.
        const auto withFile = [&](const QString &id, const QString &mime, int64_t at) {
            f.message(id, chat, at, bob, std::nullopt, at);
            f.attachment(id + u'a', id, mime);
        };
        withFile(QStringLiteral("image"), QStringLiteral("IMAGE/png"), 1);
        withFile(QStringLiteral("video"), QStringLiteral("video/mp4"), 2);
        withFile(QStringLiteral("voice"), QStringLiteral("audio/mp4"), 3);
        withFile(QStringLiteral("pdf"), QStringLiteral("application/pdf"), 4);
        withFile(QStringLiteral("hidden"), QStringLiteral("application/zip"), 5);
        f.store.hideMessages(me, {QStringLiteral("hidden")});
        f.message(QStringLiteral("http"), chat, 6, bob, QStringLiteral("see HTTP://a.b"), 6);
        f.message(QStringLiteral("https"), chat, 7, bob, QStringLiteral("https://a.b"), 7);
        f.message(QStringLiteral("www"), chat, 8, bob, QStringLiteral("www.a.b"), 8);
        f.message(QStringLiteral("plain"), chat, 9, bob, QStringLiteral("no link here"), 9);
        QCOMPARE(f.ids(f.store.sharedMessages(me, chat, kind)), found);
    }

    void calendar()
    {
        StoreFixture f;
        f.chat(chat, {me, bob});
        const QDate first(2024, 3, 10);
        // Days are offsets from the first date, in local time, so the expected calendar days hold
        // in whatever time zone the test runs.
        const auto onDay = [&](int day, int hour) {
            return QDateTime(first.addDays(day), QTime(hour, 0)); // local time
        };
        const auto add = [&](const QString &id, int64_t seq, const QDateTime &when) {
            f.store.insertMessage(Message{.id = id, .chatId = chat, .seq = seq, .senderId = bob,
                                          .text = QStringLiteral("t"), .createdAt = when});
        };
        add(QStringLiteral("deleted"), 1, onDay(0, 9));
        add(QStringLiteral("a"), 2, onDay(0, 10));
        add(QStringLiteral("b"), 3, onDay(2, 8));
        add(QStringLiteral("hidden"), 4, onDay(2, 9));
        add(QStringLiteral("c"), 5, onDay(2, 23));
        add(QStringLiteral("pending"), 0, onDay(4, 12));
        f.store.markDeleted(QStringLiteral("deleted"));
        f.store.hideMessages(me, {QStringLiteral("hidden")});

        // Each day appears once, in ascending order, however many messages it has. Day 0 is still
        // listed because of "a", although the earlier message that day is deleted, and day 4 comes
        // from the pending message alone.
        QCOMPARE(f.store.messageDays(chat, me), (QList<QDate>{first, first.addDays(2), first.addDays(4)}));
        const QDateTime day2 = onDay(2, 0);
        QCOMPARE(f.store.firstMessageOn(chat, me, day2), std::optional<QString>(QStringLiteral("b")));
        // One second after 8:00 is past b, so the next message is the one at 9:00. It is hidden
        // for me but not for bob, who therefore gets it.
        QCOMPARE(f.store.firstMessageOn(chat, bob, onDay(2, 8).addSecs(1)),
                 std::optional<QString>(QStringLiteral("hidden")));
        QCOMPARE(f.store.firstMessageOn(chat, me, onDay(5, 0)), std::nullopt);
        // From seq 3 on: b and c, plus the pending one (the hidden one does not count for me).
        QCOMPARE(f.store.countSince(chat, me, day2), std::optional<int64_t>(3));
        // bob has hidden nothing, so he counts b, hidden, c and pending.
        QCOMPARE(f.store.countSince(chat, bob, day2), std::optional<int64_t>(4));
        // Its s still counts the deleted message: everything visible from seq 1 on.
        QCOMPARE(f.store.countSince(chat, me, onDay(-1, 0)), std::optional<int64_t>(4));
        // Only an unsequenced message after the day: none.
        QCOMPARE(f.store.countSince(chat, me, onDay(3, 0)), std::nullopt);
        // No viewer is passed here, and the deleted message still counts as the oldest, with its
        // seq 1 and its original time.
        const auto oldest = f.store.oldest(chat);
        QVERIFY(oldest);
        QCOMPARE(oldest->seq, 1);
        QCOMPARE(oldest->createdAt, onDay(0, 9));
        QCOMPARE(f.store.oldest(QStringLiteral("empty")), std::nullopt);
    }
};

VARNEL_TEST(TestChatStoreQueries)
#include "test_chat_store_queries.moc"
