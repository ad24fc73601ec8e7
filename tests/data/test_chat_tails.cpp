// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_test.h"
#include "chat_store_fixture.h"
#include "data/backup.h"
#include "data/chat_tails.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using namespace store_ids;

// Checks that the chat list read as a whole, which can draw on the kept rows of chat_tails, agrees
// with reading each chat on its own. fill() makes chats of different shapes, and
// compareForEveryone() turns both readings into sorted text for three viewers and compares them.
// Between comparisons the tests change messages, restore a backup, or reopen a file whose tails
// are gone or half built. After a restore or a reopening they wait for chat_tails::complete()
// before the final comparison.
const QString group = QStringLiteral("group");
const QString pending = QStringLiteral("pending");
const QString empty = QStringLiteral("empty");

// A file as it was before chats kept their tails.
void dropTails(AppDatabase &db)
{
    // The names are gathered first and dropped afterwards, so the schema doesn't change under the
    // query that is still reading it.
    QStringList triggers;
    Statement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'chat_tails_%'"));
    while (names.next())
        triggers << names.text(0);
    // SQLite can't bind an identifier as a parameter, so the name is put into the text of the
    // statement.
    for (const QString &name : triggers)
        db.prepare(QStringLiteral("DROP TRIGGER %1").arg(name)).run();
    db.exec("DROP TABLE chat_tails; DROP TABLE chat_tails_state");
}

// A whole list read by a store that has kept none yet, each chat as one text.
QStringList wholeList(StoreFixture &f, const QString &viewer)
{
    ChatStore fresh(*f.db, f.clock);
    QStringList out;
    // listChats() gives either the archived or the other chats, so both halves are needed to cover
    // what oneByOne() reads.
    for (bool archived : {false, true}) {
        for (const Chat &chat : fresh.listChats(viewer, archived))
            out << StoreFixture::shownInFull(chat);
    }
    // The chat list has its own order and the SELECT in oneByOne() has none. Sorting both makes
    // the comparison one of content, not of list order.
    out.sort();
    return out;
}

// Every chat read on its own, which finds its last message among the messages.
QStringList oneByOne(StoreFixture &f, const QString &viewer)
{
    ChatStore store(*f.db, f.clock);
    QStringList out;
    Statement ids = f.db->prepare(QStringLiteral("SELECT id FROM chats"));
    while (ids.next()) {
        // Every id in the table is tried for each viewer, though ann, for one, is a member of only
        // two of the chats from fill(). An id for which getChat() gives nothing adds no line.
        if (const std::optional<Chat> one = store.getChat(ids.text(0), viewer))
            out << StoreFixture::shownInFull(*one);
    }
    out.sort();
    return out;
}

// A failed QVERIFY2 returns from this helper only, not from the test that called it. A caller that
// goes on afterwards has to ask QTest::currentTestFailed().
void compareForEveryone(StoreFixture &f, const char *step)
{
    for (const QString &viewer : {me, bob, ann}) {
        const QStringList whole = wholeList(f, viewer);
        const QStringList single = oneByOne(f, viewer);
        // The four texts go into one arg() call, which fills all the places in a single pass.
        // Chained calls could replace a "%1" that happens to stand in a message text.
        QVERIFY2(whole == single, qPrintable(QStringLiteral("%1, seen by %2:\n%3\nbut one by one:\n%4")
                                                 .arg(QString::fromUtf8(step), viewer, whole.join(u'\n'), single.join(u'\n'))));
    }
}

// Chats of every shape: a group whose last message has attachments and reactions, a chat whose
// newest message is still unsequenced, one without messages, and one the viewer has read up.
void fill(StoreFixture &f)
{
    f.user(me, QStringLiteral("Me"));
    f.user(bob, QStringLiteral("Bob"));
    f.user(ann, QStringLiteral("Ann"));
    f.chat(group, {me, bob, ann}, ChatType::group, 30);
    f.message(QStringLiteral("g1"), group, 1, bob, QStringLiteral("one"), 1);
    f.message(QStringLiteral("g2"), group, 2, ann, QStringLiteral("two"), 2);
    f.attachment(QStringLiteral("a1"), QStringLiteral("g2"), QStringLiteral("image/png"));
    QVERIFY(f.store.toggleReaction(QStringLiteral("g2"), me, QStringLiteral("+")));
    f.chat(pending, {me, bob}, ChatType::direct, 20);
    f.message(QStringLiteral("p1"), pending, 1, bob, QStringLiteral("a"), 1);
    // Sequence 0 is lower than the 1 of p1, yet the time 5 is later than 1. Choosing the last
    // message by sequence alone would give p1.
    f.message(QStringLiteral("p0"), pending, 0, me, QStringLiteral("b"), 5);
    f.chat(empty, {me, ann}, ChatType::direct, 10);
    f.chat(chat, {me, bob}, ChatType::direct, 40);
    f.message(QStringLiteral("c1"), chat, 1, bob, QStringLiteral("x"), 1);
    f.message(QStringLiteral("c2"), chat, 2, me, QStringLiteral("y"), 2);
    // Both marks go to 2, the sequence of c2, so nothing in this chat is left unread for me.
    f.store.setReceipt(chat, me, 2, 2);
}

// The coroutine keeps only the two pointers, so the database and the byte array must outlive the
// task; the caller ensures that by waiting for it within the same statement. An exception becomes
// the returned text, so a failed comparison shows its reason.
QCoro::Task<QString> makeBackup(AppDatabase *db, QByteArray *out)
{
    try {
        *out = co_await Backup::create(*db, QStringLiteral("secret-8"));
        co_return QStringLiteral("done");
    } catch (const std::exception &e) {
        co_return errorText(e);
    }
}

} // namespace

class TestChatTails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aWholeListShowsWhatEachChatShows()
    {
        StoreFixture f;
        fill(f);
        QVERIFY(chat_tails::complete(*f.db));
        struct Step
        {
            const char *name;
            std::function<void()> change;
        };
        // The steps run in this order on one database and build on each other: g3 has to arrive
        // before it can be edited, reacted to and tombstoned. Moving or removing one changes what
        // the later ones test.
        const Step steps[] = {
            {"filled", [] {}},
            {"a message arrives", [&] { f.message(QStringLiteral("g3"), group, 3, bob, QStringLiteral("three"), 3); }},
            {"the last message is edited",
             [&] { f.store.updateText(QStringLiteral("g3"), QStringLiteral("three!"), f.at(9)); }},
            {"its reaction comes and goes",
             [&] {
                 QVERIFY(f.store.toggleReaction(QStringLiteral("g3"), ann, QStringLiteral("!")));
                 QVERIFY(f.store.toggleReaction(QStringLiteral("g3"), me, QStringLiteral("?")));
                 // The second toggle of the same emoji by the same user takes the reaction away
                 // and returns false. The "?" from me stays, so the message still has one
                 // reaction.
                 QVERIFY(!f.store.toggleReaction(QStringLiteral("g3"), ann, QStringLiteral("!")));
             }},
            {"it gets an attachment", [&] { f.attachment(QStringLiteral("a3"), QStringLiteral("g3"), QStringLiteral("text/plain")); }},
            {"it is tombstoned", [&] { f.store.markDeleted(QStringLiteral("g3")); }},
            {"the one before is deleted outright",
             [&] { f.db->cached("DELETE FROM messages WHERE id = ?").bind(QStringLiteral("g2")).run(); }},
            {"the unsequenced message gets its number",
             [&] {
                 // This is the id that fill() stored with sequence 0, inserted again with 2, which
                 // puts it after p1 by number as well.
                 Message sent{.id = QStringLiteral("p0"), .chatId = pending, .seq = 2, .senderId = me,
                              .text = QStringLiteral("b"), .createdAt = f.at(5), .status = MessageStatus::delivered};
                 f.store.insertMessage(sent);
             }},
            {"a chat read up gets a new message", [&] { f.message(QStringLiteral("c3"), chat, 3, bob, QStringLiteral("z"), 3); }},
            {"the viewer hides a chat's last message", [&] { f.store.hideMessages(me, {QStringLiteral("c3")}); }},
            {"a read mark moves to the end", [&] { f.store.setReceipt(group, me, 3, 3); }},
            {"the empty chat gets a message, then loses it",
             [&] {
                 f.message(QStringLiteral("e1"), empty, 1, ann, QStringLiteral("hey"), 1);
                 f.db->cached("DELETE FROM messages WHERE id = ?").bind(QStringLiteral("e1")).run();
             }},
            {"a chat is deleted and made again under its id",
             [&] {
                 // The new chat has the old id but no messages. A tail left over from the deleted
                 // chat would show up here as a last message that no longer exists.
                 f.store.deleteChat(pending);
                 f.chat(pending, {me, bob}, ChatType::direct, 50);
             }},
        };
        for (const Step &step : steps) {
            step.change();
            compareForEveryone(f, step.name);
            // Later steps start from the state this one left, so going on after a mismatch would
            // only repeat it under other names.
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(chat_tails::complete(*f.db));

        QByteArray backup;
        QCOMPARE(QCoro::waitFor(makeBackup(f.db.get(), &backup)), QStringLiteral("done"));
        const QStringList before = wholeList(f, me);
        QTemporaryDir files;
        QCOMPARE(outcomeOf(Backup::restore(*f.db, backup, QStringLiteral("secret-8"), files.path())), QStringLiteral("done"));
        // The tails may be finished only some time after the restore returns. The macro keeps the
        // event loop running while it polls, and 30 000 ms is the upper limit, not a fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(chat_tails::complete(*f.db), 30'000);
        QCOMPARE(wholeList(f, me), before);
        compareForEveryone(f, "restored");
    }

    void aFileWithoutTailsGetsThemBuilt()
    {
        StoreFixture f;
        fill(f);
        // More chats than the build takes in one page.
        for (int i = 0; i < 450; ++i) {
            const QString id = QStringLiteral("x%1").arg(i);
            f.chat(id, {me, bob});
            // The sender alternates: x0 ends with a message from bob, x1 with one from me. The
            // list so has both incoming and own last messages.
            f.message(QStringLiteral("xm%1").arg(i), id, 1, i % 2 ? me : bob, QStringLiteral("m"), i);
        }
        // Read while the tails are still there, this is the reference for the list during the
        // build and after it.
        const QStringList before = wholeList(f, me);
        dropTails(*f.db);
        const int versionBefore = f.db->schemaVersion();
        f.db->close();

        f.db = f.file.open();
        // Listed from the messages while the build runs, from the tails after it.
        QCOMPARE(wholeList(f, me), before);
        QTRY_VERIFY_WITH_TIMEOUT(chat_tails::complete(*f.db), 30'000);
        QCOMPARE(wholeList(f, me), before);
        // A file gains its tails without a new schema version, so the version number doesn't tell
        // whether a file has them.
        QCOMPARE(f.db->schemaVersion(), versionBefore);
    }

    void aBuildCutShortCarriesOnAtTheNextOpen()
    {
        StoreFixture f;
        fill(f);
        for (int i = 0; i < 20; ++i)
            f.chat(QStringLiteral("x%1").arg(i), {me, bob});
        dropTails(*f.db);
        // The state a close in the middle of the build leaves: the first chats' tails kept.
        chat_tails::install(*f.db);
        // fill() makes 4 chats and the loop 20 more, so a step limited to 2 can't finish and
        // returns false.
        QVERIFY(!chat_tails::buildStep(*f.db, 2));
        const int64_t frontier = chat_tails::frontier(*f.db);
        // A frontier above 0 and below kComplete means that the build has begun but not ended,
        // which is the state this test needs.
        QVERIFY(frontier > 0 && frontier < chat_tails::kComplete);
        // Writes on both sides of the frontier meanwhile: the group was made first, the plain
        // chat last.
        f.message(QStringLiteral("g9"), group, 9, bob, QStringLiteral("nine"), 9);
        f.message(QStringLiteral("c9"), chat, 9, bob, QStringLiteral("nine"), 9);
        f.store.markDeleted(QStringLiteral("p0"));
        f.db->close();

        // Nothing here calls buildStep() again: opening the file has to be enough for the build to
        // go on from the stored frontier.
        f.db = f.file.open();
        QTRY_VERIFY_WITH_TIMEOUT(chat_tails::complete(*f.db), 30'000);
        compareForEveryone(f, "built after a cut");
    }
};

VARNEL_TEST(TestChatTails)
#include "test_chat_tails.moc"
