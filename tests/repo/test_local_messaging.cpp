// SPDX-License-Identifier: GPL-3.0-or-later
// Three local profiles talking to each other, as the screens would drive them.
#include "data/store_reader.h"
#include "local_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs conversations between Ann, Ben and Cat and checks what each of them sees after the others
// act. The tests write through one profile's repository and read through another's, which shows
// that marks, reactions, drafts and hidden messages are kept per profile while messages and files
// are shared. The fixture is declared first because the profiles and repository references below
// are initialised from it, in declaration order. The repositories are references, so they must not
// be used after the fixture is gone.
struct Three
{
    LocalFixture f;
    UserProfile ann = f.profile(u"Ann"_s);
    UserProfile ben = f.profile(u"Ben"_s);
    UserProfile cat = f.profile(u"Cat"_s);
    LocalDemoRepository &a = f.as(ann);
    LocalDemoRepository &b = f.as(ben);
    LocalDemoRepository &c = f.as(cat);

    // The newest message as this profile sees it, with its own view of the status. The chat must
    // have at least one visible message, since last() needs a non-empty list.
    Message last(LocalDemoRepository &repo, const QString &chatId)
    {
        return ok(repo.loadMessages(chatId, 100)).last();
    }
    int64_t unread(LocalDemoRepository &repo, const QString &chatId) { return ok(repo.getChat(chatId))->unread; }

    // Writes a source file to pick from. The local QFile closes on return, so the bytes are
    // written out before the caller uses the path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = f.dataDir() + u'/' + name;
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
};

} // namespace

class TestLocalMessaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Delivered and read marks are sequence numbers held per member; status and unread counts
    // follow from them.
    void marksAndUnread()
    {
        Three t;
        const QString group = t.a.createGroupSync(u"G"_s, {t.ben.id, t.cat.id}).id;
        const Message first = t.a.sendTextSync(group, u"one"_s);
        QCOMPARE(first.seq, 1);
        // Sending marks the message delivered for each member at once, but read for the sender
        // alone, as the loop over the members confirms.
        QCOMPARE(t.last(t.a, group).status, MessageStatus::delivered);
        QCOMPARE(t.unread(t.a, group), 0);
        QCOMPARE(t.unread(t.b, group), 1);
        QCOMPARE(t.unread(t.c, group), 1);
        const Chat seen = *ok(t.a.getChat(group));
        for (const ChatMember &m : seen.members) {
            QCOMPARE(m.lastDeliveredSeq, 1);
            QCOMPARE(m.lastReadSeq, m.userId == t.ann.id ? 1 : 0);
        }
        ok(t.b.markRead(group));
        // Cat has still not read it: one reader other than the sender turns the status to read.
        QCOMPARE(t.last(t.a, group).status, MessageStatus::read);
        QCOMPARE(t.unread(t.b, group), 0);
        // Cat sends without having marked the first message as read.
        const Message second = t.c.sendTextSync(group, u"two"_s, first.id);
        QCOMPARE(second.seq, 2);
        QCOMPARE(t.last(t.a, group).replyToId, first.id);
        // Ann's read mark is 1 and the last message is 2, so one is unread.
        QCOMPARE(ok(t.a.totalUnread()), 1);
        ok(t.a.setChatPrefs(group, {.muted = true}));
        // A muted chat is left out of the total but keeps its own count.
        QCOMPARE(ok(t.a.totalUnread()), 0);
        QCOMPARE(ok(t.a.getChat(group))->unread, 1);
        // Saved messages read as read at once.
        const QString saved = ok(t.a.openSaved()).id;
        t.a.sendTextSync(saved, u"note to self"_s);
        QCOMPARE(t.last(t.a, saved).status, MessageStatus::read);
        // 16000 code points pass even though they are 32000 units.
        t.a.sendTextSync(saved, u"\U0001F642"_s.repeated(16000));
    }

    void editReactPinSearchDraft()
    {
        Three t;
        const QString direct = t.a.openDirectSync(t.ben.id).id;
        const Message m = t.a.sendTextSync(direct, u"Hello 50% World"_s);
        // The edit is trimmed like the profile names are, and Ben sees the new text with an edit
        // time.
        ok(t.a.editMessage(m.id, u" Hello 50% there "_s));
        const Message edited = *ok(t.b.getMessage(m.id));
        QCOMPARE(edited.text, u"Hello 50% there"_s);
        QVERIFY(edited.editedAt);
        // Toggles act per user: Ben adds, Ann adds, Ben removes, which leaves Ann's reaction
        // alone.
        ok(t.b.toggleReaction(m.id, u"+"_s));
        ok(t.a.toggleReaction(m.id, u"+"_s));
        ok(t.b.toggleReaction(m.id, u"+"_s));
        const QList<Reaction> reactions = ok(t.b.getMessage(m.id))->reactions;
        QCOMPARE(reactions.size(), 1);
        QCOMPARE(reactions.first().userId, t.ann.id);
        ok(t.b.setPinned(m.id, true));
        // Ben set the pin and Ann sees it, so a pin belongs to the chat, unlike a draft.
        QCOMPARE(ok(t.a.pinnedMessages(direct)).size(), 1);
        QCOMPARE(ok(t.b.searchMessages(u"50%"_s)).size(), 1);
        QCOMPARE(ok(t.c.searchMessages(u"50%"_s)).size(), 0); // not Cat's chat
        ok(t.a.saveDraft(direct, u"later"_s));
        // Each profile has its own draft in the same chat; Ben's is empty, not missing.
        QCOMPARE(*t.a.draft(direct), u"later"_s);
        QCOMPARE(*t.b.draft(direct), QString());
        QVERIFY(ok(t.a.messageDays(direct)).contains(m.createdAt.date()));
        QCOMPARE(ok(t.a.firstMessageOn(direct, m.createdAt.date())), m.id);
    }

    // Forwarded copies share the file; it goes only when the last message using it is deleted.
    void forwardSharesFilesUntilTheLastDelete()
    {
        Three t;
        const QString direct = t.a.openDirectSync(t.ben.id).id;
        const QString group = t.b.createGroupSync(u"G"_s, {t.ann.id, t.cat.id}).id;
        const QString source = t.file(u"pic.png"_s, "png bytes");
        // The size given matches the nine bytes written. The caption is only spaces, so the
        // message is stored without text.
        ok(t.a.sendFiles(direct, {PickedFile{source, u"a:b*?.png"_s, 9, u"image/png"_s}},
                         {.caption = u"   "_s, .replyToId = std::nullopt}));
        const Message sent = t.last(t.b, direct);
        QCOMPARE(sent.kind, u"file"_s);
        QVERIFY(!sent.text);
        QCOMPARE(sent.attachments.size(), 1);
        const Attachment att = sent.attachments.first();
        QCOMPARE(att.name, u"a:b*?.png"_s);
        QCOMPARE(att.size, 9);
        // The attachment keeps the picked name for display, while the file on disk gets the
        // cleaned one. Its folder is named after the attachment id, so equal file names do not
        // collide.
        QCOMPARE(QFileInfo(*att.localPath).fileName(), u"a_b__.png"_s);
        QCOMPARE(QFileInfo(*att.localPath).dir().dirName(), att.id);
        QCOMPARE(ok(t.b.attachmentPath(att)), *att.localPath);
        QCOMPARE(ok(t.b.sharedMessages(direct, SharedKind::media)).size(), 1);

        ok(t.b.forward(sent.id, group));
        const Message copy = t.last(t.c, group);
        QCOMPARE(copy.forwardedFromId, t.ann.id);
        // A forward makes a new attachment with its own id that points to the same file, so
        // nothing is copied on disk.
        QCOMPARE(copy.attachments.first().localPath, att.localPath);
        QVERIFY(copy.attachments.first().id != att.id);
        ok(t.c.forward(copy.id, ok(t.c.openSaved()).id));
        QCOMPARE(t.last(t.c, ok(t.c.openSaved()).id).forwardedFromId, t.ann.id); // the first author

        // Three messages now use the file: the original, the group copy and Cat's saved copy. The
        // first two deletes must leave it in place, and the third removes it.
        ok(t.a.deleteMessage(sent.id));
        QVERIFY(QFile::exists(*att.localPath));
        // A deleted message stays as a row marked deleted, so it can still be fetched by id.
        QVERIFY(ok(t.b.getMessage(sent.id))->deleted);
        ok(t.b.deleteMessage(copy.id)); // the group's owner deletes Ben's own copy
        QVERIFY(QFile::exists(*att.localPath)); // Cat's saved copy still shows it
        ok(t.c.deleteMessage(t.last(t.c, ok(t.c.openSaved()).id).id));
        QVERIFY(!QFile::exists(*att.localPath));
        // The old attachment value still holds its path, but the file is looked up on request and
        // the call is refused.
        QCOMPARE(outcomeOf(t.b.attachmentPath(att)), refused("error_file_missing"));
    }

    void deleteForMeHidesOnlyForMe()
    {
        Three t;
        const QString direct = t.a.openDirectSync(t.ben.id).id;
        const Message m = t.a.sendTextSync(direct, u"secret"_s);
        ok(t.b.deleteForMe({m.id}));
        QCOMPARE(ok(t.b.loadMessages(direct, 10)).size(), 0);
        QCOMPARE(ok(t.a.loadMessages(direct, 10)).size(), 1);
        // Hiding affects the list of messages; fetching by id still finds it, even for Ben.
        QVERIFY(ok(t.b.getMessage(m.id)));
    }

    void aLongWindowHasWhatWasJustWritten()
    {
        Three t;
        const QString direct = t.a.openDirectSync(t.ben.id).id;
        // Taken from the reader's own limit, so the window stays above it if that constant
        // changes.
        const int window = StoreReader::kInlineRows + 20;
        for (int i = 0; i < window; ++i)
            t.a.sendTextSync(direct, u"m%1"_s.arg(i));
        const QStringList shown = ids(ok(t.b.loadMessages(direct, window)));
        // Compares with a direct read from the store, so the ids and their order must both agree.
        QCOMPARE(shown, ids(t.f.store().listMessages(direct, t.ben.id, std::nullopt, window)));
        QCOMPARE(shown.size(), window);
        // Each later read sees the write just before it: a sent message, a hidden one, a mark.
        const Message sent = t.b.sendTextSync(direct, u"reply"_s);
        QCOMPARE(ok(t.b.loadMessages(direct, window)).last().id, sent.id);
        ok(t.a.markRead(direct));
        QCOMPARE(ok(t.b.loadMessages(direct, window)).last().status, MessageStatus::read);
        ok(t.b.deleteForMe({sent.id}));
        // After the reply there are window + 1 messages, so the oldest falls out of the window.
        // Hiding the reply brings it back, and the list equals the first one again.
        QCOMPARE(ids(ok(t.b.loadMessages(direct, window))), shown);
        // After the close a long read fails like every other.
        QCoro::waitFor(t.f.ws().close());
        QVERIFY(outcomeOf(t.b.loadMessages(direct, window)).startsWith(u"Bad state"_s));
    }

private:
    // Keeps the order of the messages, so comparing two results checks order as well as content.
    static QStringList ids(const QList<Message> &messages)
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.id;
        return out;
    }
};

VARNEL_TEST(TestLocalMessaging)
#include "test_local_messaging.moc"
