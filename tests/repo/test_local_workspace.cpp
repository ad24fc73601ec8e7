// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/event_subscription.h"
#include "core/text.h"
#include "local_fixture.h"
#include "repo/event_stream.h"
#include "test_registry.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Tests the workspace itself: creating, listing and deleting profiles, delivering events, closing,
// and reopening with the data intact. This helper runs a query and returns the first column of its
// first row, for checks on stored rows that the repositories do not show. Events are queued, so
// delivered() shows what has arrived so far, while events() lets pending ones arrive and empties
// the list. Tests therefore call events() after their setup when they want to compare just the
// events of the next step. Once the workspace is closed, emitted events are dropped and repository
// calls fail.
int count(LocalFixture &f, const char *sql)
{
    Statement st = f.ws().db().prepare(QString::fromLatin1(sql));
    st.next();
    return static_cast<int>(st.int64(0));
}

// Each of these emoji takes two UTF-16 units, which is what the name limit counts: 32 of them are
// 64 units.
QString emoji(int times)
{
    return QStringLiteral("\U0001F642").repeated(times);
}

} // namespace

class TestLocalWorkspace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The name limit is 64 units, and the rows sit on both sides of it, with plain letters and
    // with emoji. A row with an error code expects a refusal.
    void createProfile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("username"); // null: not given
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("expectedUsername"); // "" here: "user_" + the id's first six
        QTest::addColumn<QString>("error");
        // A null QVariant stands for a user name that was not given, which differs from an empty
        // one.
        const QVariant none;
        QTest::newRow("trimmed, made-up user name") << u"  Алиса  "_s << none << u"Алиса"_s << QString() << QString();
        QTest::newRow("given user name lower-cased") << u"Bob"_s << QVariant(u"BoB_X"_s) << u"Bob"_s << u"bob_x"_s
                                                     << QString();
        QTest::newRow("64 units") << QString(64, u'x') << none << QString(64, u'x') << QString() << QString();
        QTest::newRow("32 emoji are 64 units") << emoji(32) << none << emoji(32) << QString() << QString();
        QTest::newRow("65 units") << QString(65, u'x') << none << QString() << QString() << u"error_invalid_name"_s;
        QTest::newRow("33 emoji are 66 units") << emoji(33) << none << QString() << QString()
                                               << u"error_invalid_name"_s;
        // The user name here is valid, so the refusal must come from the name, which is empty once
        // trimmed.
        QTest::newRow("only spaces") << u" \t "_s << QVariant(u"x"_s) << QString() << QString()
                                     << u"error_invalid_name"_s;
    }
    // Rows that expect an error end early, after checking that the refusal changed nothing and
    // emitted nothing. The others go on to check the new profile and the chat created with it.
    void createProfile()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, username);
        QFETCH(QString, displayName);
        QFETCH(QString, expectedUsername);
        QFETCH(QString, error);
        LocalFixture f;
        const QStringList before = f.snapshot();
        // Turns the null QVariant back into an absent optional, so that the made-up user name is
        // exercised.
        const std::optional<QString> given = username.isNull() ? std::nullopt : std::optional(username.toString());
        if (!error.isEmpty()) {
            try {
                f.ws().createProfile(name, given);
                // Reached only if no exception was thrown; QFAIL records the failure and returns
                // from the test.
                QFAIL("accepted");
            } catch (const RepositoryException &e) {
                QCOMPARE(e.code(), error);
            }
            QCOMPARE(f.snapshot(), before);
            QCOMPARE(f.events(), QStringList());
            return;
        }
        const UserProfile p = f.ws().createProfile(name, given);
        // Must come before events(), which would let the queued event arrive and hide a delivery
        // made inside the call.
        QCOMPARE(f.delivered(), QStringList()); // not inside the call
        QCOMPARE(f.events(), QStringList{u"ChatsChanged"_s});
        QCOMPARE(p.displayName, displayName);
        // Without a given name, an id starting with 1a2b3c4d leads to "user_1a2b3c".
        QCOMPARE(p.username, expectedUsername.isEmpty() ? u"user_"_s + p.id.left(6).toLower() : expectedUsername);
        // The form of a random UUID (version 4) in lower case: the third group starts with 4 and
        // the fourth with 8, 9, a or b.
        QVERIFY(text::matchesWhole(u"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"_s, p.id));
        QCOMPARE(p.bio, QString());
        QCOMPARE(p.emojiStatus, QString());
        QVERIFY(!p.avatarPath);
        QCOMPARE(f.ws().profiles().size(), 1);
        QCOMPARE(f.ws().profiles().first().username, p.username);
        // The saved-messages chat came with it, and opening it emits nothing.
        const QList<Chat> chats = ok(f.as(p).listChats());
        QCOMPARE(chats.size(), 1);
        QVERIFY(chats.first().isSaved(p.id));
        QCOMPARE(ok(f.as(p).openSaved()).id, chats.first().id);
        // Still one chat: openSaved found the existing one and did not add a second.
        QCOMPARE(count(f, "SELECT count(*) FROM chats"), 1);
        QCOMPARE(f.events(), QStringList());
    }

    // User names need not be unique: "same" and "SAME" are both accepted and stored in lower case.
    // Profiles are told apart by id.
    void profilesOldestFirstWithSharedUserNames()
    {
        LocalFixture f;
        const UserProfile a = f.ws().createProfile(u"A"_s, u"same"_s);
        const UserProfile b = f.ws().createProfile(u"B"_s, u"SAME"_s);
        const UserProfile c = f.ws().createProfile(u"C"_s);
        QStringList ids;
        for (const UserProfile &p : f.ws().profiles())
            ids << p.id;
        QCOMPARE(ids, (QStringList{a.id, b.id, c.id}));
        QCOMPARE(b.username, u"same"_s);
    }

    // Boris has a direct chat and a group shared with Alice, and a group of his own, so one
    // deletion covers both the chats that survive and the one that goes.
    void deleteProfile()
    {
        LocalFixture f;
        const UserProfile alice = f.profile(u"Alice"_s);
        const UserProfile boris = f.profile(u"Boris"_s);
        auto &asAlice = f.as(alice);
        auto &asBoris = f.as(boris);
        // Remembered because the direct chat will have Alice as its single member after the
        // deletion, just like her saved messages. The last openSaved below must not pick the wrong
        // one.
        const QString aliceSaved = ok(asAlice.openSaved()).id;
        const QString direct = asAlice.openDirectSync(boris.id).id;
        asBoris.sendTextSync(direct, u"from boris"_s);
        const QString shared = asBoris.createGroupSync(u"Boris and Alice"_s, {alice.id}).id;
        const QString alone = asBoris.createGroupSync(u"Only Boris"_s, {}).id;
        asBoris.sendTextSync(alone, u"note"_s);
        f.events();

        f.ws().deleteProfile(boris.id);
        // One event for the whole deletion, although several chats change.
        QCOMPARE(f.events(), QStringList{u"ChatsChanged"_s});
        QCOMPARE(f.ws().profiles().size(), 1);
        QCOMPARE(f.ws().profiles().first().id, alice.id);
        // The row stays for the old messages' sake, no longer a profile.
        QCOMPARE(ok(asAlice.getUser(boris.id))->displayName, u"Boris"_s);
        // Boris is the one user row that is not a local profile.
        QCOMPARE(count(f, "SELECT count(*) FROM users WHERE is_local_profile = 0"), 1);
        // Chats left empty are gone with their messages.
        QVERIFY(!f.store().getChat(alone, alice.id) && !f.store().getChat(alone, boris.id));
        QCOMPARE(count(f, "SELECT count(*) FROM messages WHERE text = 'note'"), 0);
        // The shared group keeps Alice and has no owner: nobody is appointed.
        const Chat group = *ok(asAlice.getChat(shared));
        QCOMPARE(group.members.size(), 1);
        // This differs from an owner leaving through removeMember, where the role passes to a
        // remaining member.
        QCOMPARE(group.members.first().role, u"member"_s);
        // The direct chat keeps Alice and Boris's message, yet Alice's saved messages stay hers.
        const Chat former = *ok(asAlice.getChat(direct));
        QCOMPARE(former.members.size(), 1);
        QCOMPARE(former.lastMessage->senderId, boris.id);
        QCOMPARE(ok(asAlice.openSaved()).id, aliceSaved);
        // An empty query would list the other profiles; none are left.
        QCOMPARE(ok(asAlice.searchUsers(QString())).size(), 0);
    }

    // Delivery: after the emitting call, in order, only to listeners present at the emit.
    void eventDelivery()
    {
        LocalFixture f;
        QStringList early;
        QStringList late;
        // Declared after the lists that the listeners write to, so the contexts are destroyed
        // before them.
        QObject earlyContext;
        QObject lateContext;
        subscribe(f.ws().events(), &EventStream::event, &earlyContext,
                  [&early](const RepoEvent &e) { early << describe(e); });
        f.ws().emit(MessagesChanged{u"c1"_s});
        f.ws().emit(ChatsChanged{});
        subscribe(f.ws().events(), &EventStream::event, &lateContext,
                  [&late](const RepoEvent &e) { late << describe(e); });
        // Both events were emitted, but control has not returned to the event loop, so nothing has
        // arrived yet.
        QVERIFY(early.isEmpty());
        // This lets both queued events arrive. The late listener was connected before that but
        // after the emits, so it must still get none.
        QCOMPARE(f.events(), (QStringList{u"MessagesChanged(c1)"_s, u"ChatsChanged"_s}));
        QCOMPARE(early, (QStringList{u"MessagesChanged(c1)"_s, u"ChatsChanged"_s}));
        QVERIFY(late.isEmpty());
    }

    // Closing needs the event loop to run, hence waitFor. Emitting afterwards is allowed and has
    // no effect.
    void emitAfterCloseIsDropped()
    {
        LocalFixture f;
        const UserProfile p = f.profile(u"P"_s);
        f.events();
        QCoro::waitFor(f.ws().close());
        f.ws().emit(ChatsChanged{});
        QCOMPARE(f.events(), QStringList());
        // A listener that still asks after the close gets an error, not a crash.
        QVERIFY(outcomeOf(f.as(p).listChats()).startsWith(u"Bad state"_s));
    }

    // Covers what must survive a restart: profiles, messages, a sent file, a draft and chat
    // settings.
    void closeAndReopenKeepsEverything()
    {
        LocalFixture f;
        const QList<UserProfile> profiles = f.ws().seedDemo();
        auto &alice = f.as(profiles.at(0));
        const QString direct = *alice.directChatWith(profiles.at(1).id);
        const QString source = f.dataDir() + u"/picked.txt"_s;
        {
            // The inner scope closes the file before it is sent. The seven bytes match the size
            // given to PickedFile.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("payload");
        }
        ok(alice.sendFiles(direct, {PickedFile{source, u"notes.txt"_s, 7, u"text/plain"_s}}));
        ok(alice.saveDraft(direct, u"unsent"_s));
        // The absent archived value leaves that setting as it is; the other two are changed.
        ok(alice.setChatPrefs(direct, {.archived = std::nullopt, .muted = true, .pinned = true}));
        const QStringList before = f.snapshot();
        const QList<Chat> chatsBefore = ok(alice.listChats());

        f.reopen();
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.ws().profiles().size(), 3);
        // The repository is asked for again, since the earlier reference belongs to the workspace
        // that was closed. The profile values are plain data, so their ids can still be used.
        auto &again = f.as(profiles.at(0));
        const QList<Chat> chatsAfter = ok(again.listChats());
        QCOMPARE(chatsAfter.size(), chatsBefore.size());
        // The group came first after seeding. The direct chat now leads, being pinned and also the
        // latest to change.
        QCOMPARE(chatsAfter.first().id, direct);
        QCOMPARE(chatsAfter.first().draft, u"unsent"_s);
        QVERIFY(chatsAfter.first().muted);
        const Attachment file = chatsAfter.first().lastMessage->attachments.first();
        // Reads the stored copy through the reopened repository, which shows that the path still
        // resolves and the content is unchanged.
        QFile copy(ok(again.attachmentPath(file)));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("payload"));
        QVERIFY(again.storageEncrypted());
    }
};

VARNEL_TEST(TestLocalWorkspace)
#include "test_local_workspace.moc"
