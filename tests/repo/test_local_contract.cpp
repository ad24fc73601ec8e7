// SPDX-License-Identifier: GPL-3.0-or-later
// Every operation of a local profile against one small world: its refusals with their codes in
// the order of the checks, and the exact events of what it does. A refusal stores nothing and
// emits nothing.
#include "local_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Alice and Boris share a direct chat; the group belongs to Alice, with Boris as a member and
// Vika as an admin; the other group is Boris's and Vika's only; Dan is in nothing but his own
// saved messages.
struct World
{
    // Must stay the first member: the profiles below are initialised in declaration order and are
    // created through it.
    LocalFixture f;
    UserProfile alice = f.profile(u"Alice"_s);
    UserProfile boris = f.profile(u"Boris"_s);
    UserProfile vika = f.profile(u"Vika"_s);
    UserProfile dan = f.profile(u"Dan"_s);
    QString direct;
    QString group;
    QString other;
    QString aliceDirect;
    QString borisDirect;
    QString deleted;
    QString aliceGroup;
    QString borisGroup;
    QString otherMessage;

    // Builds the same chats and messages for every test. The order of the sends matters to the
    // mark-read cases: in the direct chat Alice's own send follows Boris's message, so reading it
    // stores nothing new, while in the group Boris's message comes last and reading it does change
    // a row.
    World()
    {
        direct = A().openDirectSync(boris.id).id;
        group = A().createGroupSync(u"Team"_s, {boris.id, vika.id}).id;
        // Written straight to the store, past the repository and its checks. The cases in which
        // V() renames, removes or deletes as an admin depend on this role.
        f.store().addMember(group, vika.id, {.role = u"admin"_s});
        other = B().createGroupSync(u"Elsewhere"_s, {vika.id}).id;
        aliceDirect = A().sendTextSync(direct, u"alice here"_s).id;
        borisDirect = B().sendTextSync(direct, u"boris here"_s).id;
        deleted = A().sendTextSync(direct, u"gone"_s).id;
        // The id stays in the field after the deletion, so cases can still name the message: edit
        // and forward answer "error_not_found" for it, while a second delete is accepted. The ok()
        // waits for the task and lets a failure stop the setup.
        ok(A().deleteMessage(deleted));
        aliceGroup = A().sendTextSync(group, u"hello team"_s).id;
        borisGroup = B().sendTextSync(group, u"hi"_s).id;
        otherMessage = B().sendTextSync(other, u"not for alice"_s).id;
        // Drains what the setup announced; otherwise those events would show up in the first check
        // of a test.
        f.events();
    }

    // These go through as(), so repeated calls give the same repository. The setup uses only A()
    // and B(); the repositories of Vika and Dan are first made inside an operation, after the
    // snapshot, so making one must store nothing or their refusal rows would fail.
    LocalDemoRepository &A() { return f.as(alice); }
    LocalDemoRepository &B() { return f.as(boris); }
    LocalDemoRepository &V() { return f.as(vika); }
    LocalDemoRepository &D() { return f.as(dan); }

    // Takes the text by value because replace() edits in place. "MessagesChanged({direct})" comes
    // back with the id of this world's direct chat, and text without a placeholder comes back as
    // it was.
    QString expand(QString text) const
    {
        return text.replace(u"{direct}"_s, direct).replace(u"{group}"_s, group).replace(u"{other}"_s, other);
    }
};

// Discards the result so that operations returning a value fit the one signature of Op. The task
// is a by-value parameter and so lives in the coroutine until it is done, and its exception passes
// through to the caller.
template<typename T>
QCoro::Task<void> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

using Op = std::function<QCoro::Task<void>(World &)>;

// One row of the table. It is built before any World exists, so it can hold no ids: the operation
// receives the world as an argument, and the events carry placeholders filled in later.
struct Case
{
    const char *name;
    Op op;
    // Compared as text with what outcomeOf() reports, so a refusal must match in its code and not
    // merely fail.
    QString outcome;     // "done", or the refusal
    QStringList events;  // with {direct}, {group}, {other} for the chat ids
    // Matters only when the outcome is "done", since a refusal is held to unchanged data in either
    // case. It says nothing about events: marking a chat read with nothing new announces two of
    // them and still stores nothing.
    bool unchanged = false;
};

const auto refusedWith = refused;

const QString kDone = u"done"_s;
const QStringList kNone;
const QStringList kChats{u"ChatsChanged"_s};
// The order is part of the expectation, because whole lists are compared: the chat's messages
// first, then the chat list. changed("group") gives MessagesChanged({group}) followed by
// ChatsChanged.
QStringList changed(const char *chat)
{
    return {u"MessagesChanged({"_s + QLatin1String(chat) + u"})"_s, u"ChatsChanged"_s};
}

// Only the path is wrong; name, size and type are filled in as for a real pick, so the missing
// file is the one reason to refuse.
PickedFile missingFile()
{
    return PickedFile{QDir::tempPath() + u"/no-such-picked-file"_s, u"x.txt"_s, 1, u"text/plain"_s};
}

// Long enough to be refused by both sending and editing.
const QString kLong = QString(16001, u'x');

// Rows that break two rules at once fix which check wins. Dan renaming the group to a blank title
// gets "error_not_member" and not "error_invalid_title", so membership is looked at first; a blank
// text sent to an unseen chat shows the same. Removing someone else from an unseen chat is
// "error_not_member", but removing oneself from it is "error_forbidden". Keep such rows when
// reordering checks in the repository.
const std::vector<Case> &cases()
{
    // Built on the first call and kept for the whole run, so an index given out by
    // operation_data() still names the same row in operation(). Titles are tested on both sides of
    // their limit: 128 characters are accepted, 129 refused. Deleting four ids for oneself gives
    // one MessagesChanged for each of the two chats, in the order they first appear, then a single
    // ChatsChanged; the unknown id is passed over without an error.
    static const std::vector<Case> all{
        // --- refusals, in the order of the checks
        {"open unknown user", [](World &w) { return drop(w.A().openDirect(u"nobody"_s)); }, refusedWith("error_not_found"), kNone},
        {"create blank title", [](World &w) { return drop(w.A().createGroup(u"  "_s, {})); }, refusedWith("error_invalid_title"), kNone},
        {"create 129 title", [](World &w) { return drop(w.A().createGroup(QString(129, u't'), {})); }, refusedWith("error_invalid_title"), kNone},
        {"rename unseen before title", [](World &w) { return w.D().renameGroup(w.group, u" "_s); }, refusedWith("error_not_member"), kNone},
        {"rename direct", [](World &w) { return w.A().renameGroup(w.direct, u"x"_s); }, refusedWith("error_forbidden"), kNone},
        {"rename as plain member", [](World &w) { return w.B().renameGroup(w.group, u"x"_s); }, refusedWith("error_forbidden"), kNone},
        {"rename blank", [](World &w) { return w.A().renameGroup(w.group, u"   "_s); }, refusedWith("error_invalid_title"), kNone},
        {"rename 129", [](World &w) { return w.A().renameGroup(w.group, QString(129, u't')); }, refusedWith("error_invalid_title"), kNone},
        {"add to unseen", [](World &w) { return w.A().addMembers(w.other, {w.dan.id}); }, refusedWith("error_not_member"), kNone},
        {"add to direct", [](World &w) { return w.A().addMembers(w.direct, {w.dan.id}); }, refusedWith("error_forbidden"), kNone},
        {"add as plain member", [](World &w) { return w.B().addMembers(w.group, {w.dan.id}); }, refusedWith("error_forbidden"), kNone},
        {"remove from unseen", [](World &w) { return w.A().removeMember(w.other, w.vika.id); }, refusedWith("error_not_member"), kNone},
        {"remove from direct", [](World &w) { return w.A().removeMember(w.direct, w.boris.id); }, refusedWith("error_forbidden"), kNone},
        {"remove as plain member", [](World &w) { return w.B().removeMember(w.group, w.vika.id); }, refusedWith("error_forbidden"), kNone},
        {"admin removes owner", [](World &w) { return w.V().removeMember(w.group, w.alice.id); }, refusedWith("error_forbidden"), kNone},
        {"leave direct", [](World &w) { return w.A().removeMember(w.direct, w.alice.id); }, refusedWith("error_forbidden"), kNone},
        {"leave unseen", [](World &w) { return w.A().removeMember(w.other, w.alice.id); }, refusedWith("error_forbidden"), kNone},
        {"prefs of unseen", [](World &w) { return w.A().setChatPrefs(w.other, {.archived = true}); }, refusedWith("error_not_member"), kNone},
        {"load unseen", [](World &w) { return drop(w.A().loadMessages(w.other, 10)); }, refusedWith("error_not_member"), kNone},
        {"send to unseen before text", [](World &w) { return w.A().sendText(w.other, u"  "_s, std::nullopt); }, refusedWith("error_not_member"), kNone},
        {"send blank", [](World &w) { return w.A().sendText(w.direct, u" \n "_s, std::nullopt); }, refusedWith("error_empty_message"), kNone},
        {"send 16001", [](World &w) { return w.A().sendText(w.direct, kLong, std::nullopt); }, refusedWith("error_message_too_long"), kNone},
        {"files to unseen, empty list", [](World &w) { return w.A().sendFiles(w.other, {}); }, refusedWith("error_not_member"), kNone},
        {"files missing", [](World &w) { return w.A().sendFiles(w.direct, {missingFile()}); }, refusedWith("error_file_missing"), kNone},
        {"forward unknown", [](World &w) { return w.A().forward(u"nope"_s, w.group); }, refusedWith("error_not_found"), kNone},
        {"forward deleted", [](World &w) { return w.A().forward(w.deleted, w.group); }, refusedWith("error_not_found"), kNone},
        {"forward from unseen", [](World &w) { return w.A().forward(w.otherMessage, w.direct); }, refusedWith("error_not_member"), kNone},
        {"forward to unseen", [](World &w) { return w.A().forward(w.aliceDirect, w.other); }, refusedWith("error_not_member"), kNone},
        {"edit unknown", [](World &w) { return w.A().editMessage(u"nope"_s, u"x"_s); }, refusedWith("error_not_found"), kNone},
        {"edit deleted", [](World &w) { return w.A().editMessage(w.deleted, u"x"_s); }, refusedWith("error_not_found"), kNone},
        {"edit in unseen before owner", [](World &w) { return w.A().editMessage(w.otherMessage, u"x"_s); }, refusedWith("error_not_member"), kNone},
        {"edit someone else's", [](World &w) { return w.A().editMessage(w.borisDirect, u"x"_s); }, refusedWith("error_forbidden"), kNone},
        {"edit blank", [](World &w) { return w.A().editMessage(w.aliceDirect, u"  "_s); }, refusedWith("error_empty_message"), kNone},
        {"edit 16001", [](World &w) { return w.A().editMessage(w.aliceDirect, kLong); }, refusedWith("error_message_too_long"), kNone},
        {"delete unknown", [](World &w) { return w.A().deleteMessage(u"nope"_s); }, refusedWith("error_not_found"), kNone},
        {"delete in unseen", [](World &w) { return w.A().deleteMessage(w.otherMessage); }, refusedWith("error_not_member"), kNone},
        {"delete other's in direct", [](World &w) { return w.A().deleteMessage(w.borisDirect); }, refusedWith("error_forbidden"), kNone},
        {"member deletes other's", [](World &w) { return w.B().deleteMessage(w.aliceGroup); }, refusedWith("error_forbidden"), kNone},
        {"react unknown", [](World &w) { return w.A().toggleReaction(u"nope"_s, u"+"_s); }, refusedWith("error_not_found"), kNone},
        {"react in unseen", [](World &w) { return w.A().toggleReaction(w.otherMessage, u"+"_s); }, refusedWith("error_not_member"), kNone},
        {"pin unknown", [](World &w) { return w.A().setPinned(u"nope"_s, true); }, refusedWith("error_not_found"), kNone},
        {"pin in unseen", [](World &w) { return w.A().setPinned(w.otherMessage, true); }, refusedWith("error_not_member"), kNone},
        {"path of no file", [](World &w) { return drop(w.A().attachmentPath(Attachment{.id = u"a"_s})); }, refusedWith("error_file_missing"), kNone},
        {"path of gone file", [](World &w) { return drop(w.A().attachmentPath(Attachment{.id = u"a"_s, .localPath = missingFile().path})); }, refusedWith("error_file_missing"), kNone},
        {"profile blank name", [](World &w) { return w.A().updateProfile({.displayName = u" "_s, .bio = u"b"_s}); }, refusedWith("error_invalid_name"), kNone},
        {"profile 65 name before copy", [](World &w) { return w.A().updateProfile({.displayName = QString(65, u'n'), .avatarPath = missingFile().path}); }, refusedWith("error_invalid_name"), kNone},

        // --- what each operation announces
        {"open existing direct", [](World &w) { return drop(w.A().openDirect(w.boris.id)); }, kDone, kNone, true},
        {"open own id", [](World &w) { return drop(w.A().openDirect(w.alice.id)); }, kDone, kNone, true},
        {"open new direct", [](World &w) { return drop(w.A().openDirect(w.dan.id)); }, kDone, kChats},
        {"open saved", [](World &w) { return drop(w.A().openSaved()); }, kDone, kNone, true},
        {"create group", [](World &w) { return drop(w.A().createGroup(QString(128, u't'), {w.dan.id})); }, kDone, kChats},
        {"rename by admin", [](World &w) { return w.V().renameGroup(w.group, u" New "_s); }, kDone, changed("group")},
        {"add members", [](World &w) { return w.A().addMembers(w.group, {w.dan.id, u"unknown"_s}); }, kDone, changed("group")},
        {"remove a non-member", [](World &w) { return w.A().removeMember(w.group, w.dan.id); }, kDone, kNone, true},
        {"admin removes member", [](World &w) { return w.V().removeMember(w.group, w.boris.id); }, kDone, changed("group")},
        {"member leaves", [](World &w) { return w.B().removeMember(w.group, w.boris.id); }, kDone, changed("group")},
        {"prefs", [](World &w) { return w.A().setChatPrefs(w.direct, {.pinned = true}); }, kDone, kChats},
        {"mark read", [](World &w) { return w.A().markRead(w.group); }, kDone, changed("group")},
        {"mark read with nothing new", [](World &w) { return w.A().markRead(w.direct); }, kDone, changed("direct"), true},
        {"mark read unseen", [](World &w) { return w.A().markRead(w.other); }, kDone, kNone, true},
        {"save draft", [](World &w) { return w.A().saveDraft(w.direct, u"draft"_s); }, kDone, kChats},
        {"clear no draft", [](World &w) { return w.A().saveDraft(w.direct, u"  "_s); }, kDone, kNone, true},
        {"send", [](World &w) { return w.A().sendText(w.direct, u" hi "_s, w.borisDirect); }, kDone, changed("direct")},
        {"files empty list", [](World &w) { return w.A().sendFiles(w.direct, {}); }, kDone, kNone, true},
        {"forward", [](World &w) { return w.A().forward(w.borisDirect, w.group); }, kDone, changed("group")},
        {"edit", [](World &w) { return w.A().editMessage(w.aliceDirect, u"better"_s); }, kDone, changed("direct")},
        {"delete own", [](World &w) { return w.A().deleteMessage(w.aliceDirect); }, kDone, changed("direct")},
        {"delete deleted again", [](World &w) { return w.A().deleteMessage(w.deleted); }, kDone, changed("direct"), true},
        {"admin deletes other's", [](World &w) { return w.V().deleteMessage(w.borisGroup); }, kDone, changed("group")},
        {"delete for me, two chats", [](World &w) { return w.A().deleteForMe({w.aliceDirect, w.aliceGroup, u"nope"_s, w.borisDirect}); }, kDone,
         {u"MessagesChanged({direct})"_s, u"MessagesChanged({group})"_s, u"ChatsChanged"_s}},
        {"react", [](World &w) { return w.B().toggleReaction(w.aliceDirect, u"\u2764"_s); }, kDone, changed("direct")},
        {"member pins", [](World &w) { return w.B().setPinned(w.aliceGroup, true); }, kDone, changed("group")},
        {"retry", [](World &w) { return w.A().retry(w.aliceDirect); }, kDone, kNone, true},
        {"load presence", [](World &w) { return w.A().loadPresence({w.boris.id}); }, kDone, kNone, true},
        {"update bio", [](World &w) { return w.A().updateProfile({.bio = u" about "_s}); }, kDone, kChats},
        {"delete avatar", [](World &w) { return w.A().deleteAvatar(u"local"_s); }, kDone, kChats, true},
    };
    return all;
}

} // namespace

// The table covers operations that either refuse or announce something in the common world. The
// two tests after it take what does not fit a row: answers that have to be looked at by value, and
// a failure that needs the disk prepared first.
class TestLocalContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operation_data()
    {
        QTest::addColumn<int>("index");
        // The column carries an index, as int is a type QtTest can store without further
        // declarations. A new case needs only a row in cases(), and its name becomes the row's
        // tag.
        for (int i = 0; i < int(cases().size()); ++i)
            QTest::newRow(cases()[i].name) << i;
    }
    // Runs one row in a fixed order: record the state, run the operation, look for early events,
    // let the queue run, then compare the state again.
    void operation()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        // A fresh world for each row, with its own temporary folder and database, so no operation
        // can influence the next and rows may be run alone or in any order.
        World w;
        // Both pictures are taken before c.op(w) is evaluated, because a coroutine may already do
        // part of its work when it is called, not only when it is awaited.
        const QStringList before = w.f.snapshot();
        // Lists the names in the top folder. If the folder does not exist the list is empty, so
        // the comparison also works for a world that has stored no file.
        const QStringList filesBefore = QDir(w.f.filesDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QCOMPARE(outcomeOf(c.op(w)), c.outcome);
        // Has to come before events(), which lets the queue run and empties the list; after it
        // this check could no longer tell early delivery from late.
        QCOMPARE(w.f.delivered(), QStringList()); // never inside the call
        QStringList expected;
        for (const QString &e : c.events)
            expected << w.expand(e);
        // An exact match, so a surplus, repeated or reordered event fails as much as a missing
        // one. For a refusal the expected list is empty.
        QCOMPARE(w.f.events(), expected);
        // Refusals and rows marked unchanged must leave every listed table and the file names as
        // they were. "delete deleted again" is such a row: it succeeds and announces a change, yet
        // the rows stay equal.
        if (c.outcome != kDone || c.unchanged) {
            QCOMPARE(w.f.snapshot(), before);
            QCOMPARE(QDir(w.f.filesDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), filesBefore);
        } else {
            // The reverse check keeps the table honest: an operation that reports success but
            // writes nothing fails here unless its row is marked unchanged. Only the database is
            // compared, so a change of files alone would not satisfy it.
            QVERIFY(w.f.snapshot() != before);
        }
    }

    // Answers that do not depend on a network in local mode, asked in a single world, followed by
    // the lookups that differ in whether they check membership.
    void fixedAnswers()
    {
        World w;
        LocalDemoRepository &a = w.A();
        QVERIFY(a.connection() == ConnectionStatus::offline);
        QVERIFY(!a.isOnline());
        QCOMPARE(a.meId(), w.alice.id);
        QCOMPARE(a.me().displayName, u"Alice"_s);
        // 2 to the power of 31, or 2 GiB. That is one more than a signed 32-bit integer can hold,
        // hence the 64-bit type on both sides.
        QCOMPARE(a.maxUploadBytes(), int64_t(2147483648));
        // Both profiles hand out the same stream object, so a change made by one is announced
        // where the other listens.
        QCOMPARE(a.events(), w.B().events());
        // ok() would rethrow a refusal, so this distinguishes an empty answer from an error. The
        // same holds for the link preview below.
        QVERIFY(!ok(a.presence(w.boris.id)));
        QVERIFY(!a.cachedPresence(w.boris.id));
        QVERIFY(!ok(a.linkPreview(u"https://example.org"_s)));
        a.notifyTyping(w.direct);
        // events() runs the queue before it answers, so this covers the typing notice and also
        // every call above it: none of them may announce anything.
        QCOMPARE(w.f.events(), QStringList());
        // A repository for a profile without a row answers with the placeholder.
        LocalDemoRepository ghost(w.f.ws(), u"ghost"_s);
        // The repository is made directly instead of through as(), which would keep it in the
        // fixture. Being declared after w, it is destroyed before the workspace closes. A missing
        // row must give this placeholder with the requested id, not an exception.
        const UserProfile me = ghost.me();
        QCOMPARE(me.id, u"ghost"_s);
        QCOMPARE(me.username, QString());
        QCOMPARE(me.displayName, u"?"_s);
        // Reads that check nothing, and those that do.
        QVERIFY(!ok(a.getChat(w.other)));
        // Alice is not in that group, and still gets the message by its id, while getChat() above
        // gives her an empty answer instead of a refusal.
        QVERIFY(ok(a.getMessage(w.otherMessage)));
        // Loading a chat's messages does check membership, as the "load unseen" row shows, so Vika
        // asks here. The size of 1 also shows that creating a group adds no message of its own.
        QCOMPARE(ok(w.V().loadMessages(w.other, 10)).size(), 1);
    }

    // A copy that cannot be made is "error_storage", and nothing is stored.
    void storageFailure()
    {
        World w;
        QFile blocker(w.f.filesDir());
        // Creates the parent of the files folder, not the folder itself. Opening a file for
        // writing makes no directories, so this has to come before the open below.
        QVERIFY(QDir().mkpath(QFileInfo(w.f.filesDir()).absolutePath()));
        // The open would fail on an existing directory, so the check also proves that nothing has
        // created the folder yet.
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        const QString source = w.f.dataDir() + u"/a.txt"_s;
        // The source really exists, and its 0 bytes match the size given in the pick. That gets
        // the send past "error_file_missing" and leaves the blocked destination as the cause of
        // the failure.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Taken after the disk is prepared and before the send, so the comparison below covers the
        // send alone.
        const QStringList before = w.f.snapshot();
        QCOMPARE(outcomeOf(w.A().sendFiles(w.direct, {PickedFile{source, u"a.txt"_s, 0, u"text/plain"_s}})),
                 refused("error_storage"));
        // The copy fails after the chat and the source were accepted, so this would catch a
        // message or attachment row left behind without its file.
        QCOMPARE(w.f.snapshot(), before);
        QCOMPARE(w.f.events(), QStringList());
    }
};

VARNEL_TEST(TestLocalContract)
#include "test_local_contract.moc"
