// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"
#include "data/models.h"
#include "i18n.h"
#include "test_registry.h"

#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Tests the model types and a few free functions as plain values, without a database. Small
// builders make attachments, members and chats with just the fields a case needs, and most slots
// run over a table of inputs and expected results. The folder tests go from JSON to a ChatFolder
// and back, and then ask which chats a folder shows. The English texts are loaded before
// everything else, because message previews contain translated words.
Attachment file(const QString &name, const QString &mime)
{
    return Attachment{.id = QStringLiteral("a-") + name, .messageId = QStringLiteral("m1"), .name = name, .mime = mime};
}

ChatMember memberOf(const QString &userId, const QString &role = QStringLiteral("member"))
{
    return ChatMember{.userId = userId, .role = role, .user = UserProfile{.id = userId, .displayName = userId}};
}

// Members are added in the order given, which the peer tests rely on. The id and the unread count
// have defaults, as only the folder tests vary them.
Chat chatOf(ChatType type, const QStringList &memberIds, const QString &id = QStringLiteral("c1"), int64_t unread = 0)
{
    Chat chat{.id = id, .type = type, .unread = unread};
    for (const QString &m : memberIds)
        chat.members.append(memberOf(m));
    return chat;
}

} // namespace

class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot before all the others and their data functions, so the texts are
    // there when preview_data() builds its expected values.
    void initTestCase()
    {
        QCoro::waitFor(I18n::instance().load(QStringLiteral("en")));
        // If tr() gave back the key itself, the preview rows would compare one untranslated key
        // with another. The leading "::" is needed because QObject has a tr() of its own that
        // would be found first.
        QVERIFY(::tr(QStringLiteral("voice_message")) != u"voice_message");
    }

    // The initials are the first character of each of the first two words, in upper case, or "?"
    // if there is no word. In "ann lee smith" these are A and L, and the third word is ignored.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks only") << QStringLiteral("  ") << QStringLiteral("?");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
        QTest::newRow("one word") << QStringLiteral("ann") << QStringLiteral("A");
        QTest::newRow("three words") << QStringLiteral("ann lee smith") << QStringLiteral("AL");
        QTest::newRow("runs of blanks") << QStringLiteral("  ann \t\n lee ") << QStringLiteral("AL");
        // Words are split at any Unicode space. Splitting at the ASCII blank alone would take this
        // name for one word and give "A".
        QTest::newRow("no-break space") << QStringLiteral("ann\u00A0lee") << QStringLiteral("AL");
        QTest::newRow("ideographic space") << QStringLiteral("ann\u3000lee") << QStringLiteral("AL");
        // The emoji takes two UTF-16 units. Taking the first QChar of the word would cut it in
        // half, so the expected text is three units long: the pair and the S.
        QTest::newRow("emoji outside the basic plane") << QStringLiteral("\U0001F600 smile")
                                                       << QStringLiteral("\U0001F600S");
        QTest::newRow("emoji alone") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
        // Only the first code point of a word is taken, so the accent that follows as a mark of
        // its own is dropped and the result is E without it.
        QTest::newRow("combining mark left out") << QStringLiteral("e\u0301mile") << QStringLiteral("E");
        QTest::newRow("cyrillic") << QStringLiteral("иван петров") << QStringLiteral("ИП");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(UserProfile{.displayName = name}.initials(), expected);
    }

    // The rows follow the order of precedence: a deleted message shows nothing, then comes the
    // text, and the first file is used only if the text is blank.
    void preview_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("text"); // null: no text
        QTest::addColumn<QList<Attachment>>("files");
        QTest::addColumn<QString>("expected");
        // The labels are built with the same tr() call, so a reworded translation doesn't break
        // the rows that use them.
        const QString voice = QStringLiteral("🎤 ") + ::tr(QStringLiteral("voice_message"));
        const QString round = QStringLiteral("📹 ") + ::tr(QStringLiteral("video_message"));
        const Attachment pdf = file(QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
        const Attachment voiceNote = file(QStringLiteral("voice_1200_AB.m4a"), QStringLiteral("audio/mp4"));
        const Attachment roundNote = file(QStringLiteral("round_1500.mp4"), QStringLiteral("video/mp4"));
        QTest::newRow("deleted with text") << true << QStringLiteral("hello") << QList<Attachment>{pdf} << QString();
        // The line feeds become blanks first, which gives "  hi there ", and then the ends are
        // trimmed.
        QTest::newRow("line feeds become spaces") << false << QStringLiteral("  hi\nthere\n") << QList<Attachment>{}
                                                  << QStringLiteral("hi there");
        QTest::newRow("text before files") << false << QStringLiteral("caption") << QList<Attachment>{voiceNote}
                                           << QStringLiteral("caption");
        // This text isn't empty, but nothing is left of it after the same treatment, so the file's
        // name is shown.
        QTest::newRow("blank text, file") << false << QStringLiteral("\n \n ") << QList<Attachment>{pdf}
                                          << QStringLiteral("📎 a.pdf");
        QTest::newRow("nothing") << false << QString() << QList<Attachment>{} << QString();
        QTest::newRow("voice note") << false << QString() << QList<Attachment>{voiceNote} << voice;
        QTest::newRow("round note") << false << QString() << QList<Attachment>{roundNote} << round;
        // The second file is a voice note, but its label isn't used because only the first one
        // counts.
        QTest::newRow("first file decides") << false << QString() << QList<Attachment>{pdf, voiceNote}
                                            << QStringLiteral("📎 a.pdf");
        // A name starting with "voice_" isn't enough: without an audio type the file is shown by
        // its name like any other.
        QTest::newRow("voice name, not audio")
            << false << QString() << QList<Attachment>{file(QStringLiteral("voice_1.m4a"), QStringLiteral("application/octet-stream"))}
            << QStringLiteral("📎 voice_1.m4a");
    }
    void preview()
    {
        QFETCH(bool, deleted);
        QFETCH(QString, text);
        QFETCH(QList<Attachment>, files);
        QFETCH(QString, expected);
        // A null string in the table becomes an absent text. An empty string that isn't null would
        // stay a text and be passed on as such.
        const Message message{
            .id = QStringLiteral("m1"),
            .chatId = QStringLiteral("c1"),
            .text = text.isNull() ? std::nullopt : std::optional<QString>(text),
            .deleted = deleted,
            .attachments = files,
        };
        QCOMPARE(message.preview(), expected);
    }

    void attachmentKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("voiceNote");
        QTest::addColumn<bool>("videoNote");
        QTest::newRow("picture") << "a.png" << "image/png" << true << false << false << false;
        QTest::newRow("voice note") << "voice_1.m4a" << "audio/mp4" << false << false << true << false;
        QTest::newRow("voice name, octet stream") << "voice_1.m4a" << "application/octet-stream" << false << false
                                                  << false << false;
        // The name prefix is compared with its case, so "Voice_" is an ordinary audio file.
        QTest::newRow("capitalised voice name") << "Voice_1.m4a" << "audio/mp4" << false << false << false << false;
        // A round note is a video as well, and both tests are true for it. Code that treats the
        // two differently has to ask isVideoNote() first.
        QTest::newRow("round note") << "round_900.mp4" << "video/mp4" << false << true << false << true;
        QTest::newRow("plain video") << "clip.mp4" << "video/mp4" << false << true << false << false;
        // With a capital in the type the file isn't even a video, so types have to be in lower
        // case before they get here.
        QTest::newRow("type is case-sensitive") << "round_900.mp4" << "Video/mp4" << false << false << false << false;
    }
    void attachmentKinds()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        const Attachment a = file(name, mime);
        QTEST(a.isImage(), "image");
        QTEST(a.isVideo(), "video");
        QTEST(a.isVoiceNote(), "voiceNote");
        QTEST(a.isVideoNote(), "videoNote");
    }

    // The peer is the first member of a direct chat who isn't the viewer, and a group has none. A
    // chat is saved if it is direct and the viewer is its only member.
    void peerAndSaved_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("peer"); // empty: none
        QTest::addColumn<bool>("saved");
        QTest::newRow("direct") << false << QStringList{"me", "bob"} << "bob" << false;
        QTest::newRow("peer listed first") << false << QStringList{"bob", "me"} << "bob" << false;
        QTest::newRow("saved messages") << false << QStringList{"me"} << "" << true;
        // The viewer isn't in this chat, so both members qualify as the peer and the first one is
        // taken.
        QTest::newRow("first other member") << false << QStringList{"bob", "carl"} << "bob" << false;
        QTest::newRow("direct without members") << false << QStringList{} << "" << false;
        QTest::newRow("group of one") << true << QStringList{"me"} << "" << false;
        QTest::newRow("group") << true << QStringList{"me", "bob"} << "" << false;
        // One member alone doesn't make a chat saved; it has to be the viewer.
        QTest::newRow("alone but not me") << false << QStringList{"bob"} << "bob" << false;
    }
    void peerAndSaved()
    {
        QFETCH(bool, group);
        QFETCH(QStringList, members);
        QFETCH(QString, peer);
        QFETCH(bool, saved);
        const Chat chat = chatOf(group ? ChatType::group : ChatType::direct, members);
        const QString me = QStringLiteral("me");
        // peer() may give nothing, so it is tested before its id is read, and the empty string
        // stands for "none" as in the table.
        QCOMPARE(chat.peer(me) ? chat.peer(me)->id : QString(), peer);
        QCOMPARE(chat.isSaved(me), saved);
    }

    void memberLookupAndRoles()
    {
        Chat chat = chatOf(ChatType::group, {});
        // "a" is in the list twice, as owner and then as member. The lookup returns the first
        // entry, so the role is "owner".
        chat.members = {memberOf(QStringLiteral("a"), QStringLiteral("owner")),
                        memberOf(QStringLiteral("b"), QStringLiteral("admin")),
                        memberOf(QStringLiteral("c")), memberOf(QStringLiteral("a"), QStringLiteral("member"))};
        QCOMPARE(chat.member(QStringLiteral("a"))->role, QStringLiteral("owner"));
        QVERIFY(!chat.member(QStringLiteral("zed")));
        // An owner counts as an admin too. The role name itself is compared with its case, as
        // "Admin" further down shows.
        QVERIFY(chat.member(QStringLiteral("a"))->isAdmin());
        QVERIFY(chat.member(QStringLiteral("b"))->isAdmin());
        QVERIFY(!chat.member(QStringLiteral("c"))->isAdmin());
        QVERIFY(!memberOf(QStringLiteral("d"), QStringLiteral("Admin")).isAdmin());
    }

    void storedEnumForms()
    {
        QCOMPARE(chatTypeName(ChatType::group), QStringLiteral("group"));
        QCOMPARE(chatTypeFromName(QStringLiteral("direct")), ChatType::direct);
        QVERIFY(!chatTypeFromName(QStringLiteral("Group")));
        // The position is the stored form of a status, so moving or inserting a value in the enum
        // would change the meaning of numbers already written.
        QCOMPARE(int(MessageStatus::failed), 4);
        QCOMPARE(messageStatusFromPosition(3), MessageStatus::read);
        // Failed is 4 and the last one, so 5 is just past the end. Numbers out of range on either
        // side give nothing instead of an invalid enum value.
        QVERIFY(!messageStatusFromPosition(5));
        QVERIFY(!messageStatusFromPosition(-1));
    }

    // Below 1024 the plain number of bytes is shown. Above it, values under 10 get one decimal and
    // larger ones none.
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // 10199 / 1024 is about 9.96. That is under 10, so one decimal is kept, and rounding then
        // makes it 10.0. Exactly 10240 bytes gives "10 KB" without a decimal.
        QTest::newRow("10199 rounds up under 10") << qint64(10199) << "10.0 KB";
        QTest::newRow("10239") << qint64(10239) << "10.0 KB";
        QTest::newRow("10240") << qint64(10240) << "10 KB";
        // 1048575 / 1024 is just under 1024, so the unit stays KB, and only the rounding
        // afterwards makes it 1024. The unit isn't chosen again after rounding.
        QTest::newRow("a MiB less one") << qint64(1048575) << "1024 KB";
        QTest::newRow("a MiB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("10 MiB") << qint64(10) * 1024 * 1024 << "10 MB";
        // GB is the largest unit, so the number simply grows. The product starts from a qint64
        // because it is far too large for an int.
        QTest::newRow("5000 GiB") << qint64(5000) * 1024 * 1024 * 1024 << "5000 GB";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("negative") << qint64(-5) << "-5 B";
    }
    void formatBytes()
    {
        QFETCH(qint64, bytes);
        // Inside the class the plain name means this slot, so the "::" is needed to reach the
        // function being tested.
        QTEST(::formatBytes(bytes), "expected");
    }

    void guessMime_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case") << "Photo.JPG" << "image/jpeg";
        // Only the part after the last dot counts. That is "gz" here, which has no type of its own
        // and gets the general one; the "TAR" before it isn't looked at.
        QTest::newRow("last dot counts") << "archive.TAR.GZ" << "application/octet-stream";
        QTest::newRow("no dot") << "README" << "application/octet-stream";
        QTest::newRow("trailing dot") << "notes." << "application/octet-stream";
        QTest::newRow("voice note") << "voice_1200_AB.m4a" << "audio/mp4";
        QTest::newRow("7z") << "backup.7z" << "application/x-7z-compressed";
        QTest::newRow("docx") << "cv.docx"
                              << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("mov") << "clip.mov" << "video/quicktime";
        // A dot at the very start counts too, so the whole name of a hidden file is taken as its
        // extension.
        QTest::newRow("hidden file") << ".json" << "application/json";
    }
    void guessMime()
    {
        QFETCH(QString, name);
        QTEST(::guessMime(name), "expected");
    }

    void folderJson()
    {
        const ChatFolder folder{.id = QStringLiteral("f1"), .name = QStringLiteral("Работа"), .direct = true,
                                .unreadOnly = true, .chatIds = {QStringLiteral("c2"), QStringLiteral("c1")}};
        const QByteArray written = json::dump(folder.toJson());
        // The bytes are compared, so the order of the keys and the unescaped Cyrillic are part of
        // the format. The chat ids keep their order as well: c2 comes before c1.
        QCOMPARE(written, QByteArray(R"({"id":"f1","name":"Работа","direct":true,"groups":false,"unread_only":true,"chats":["c2","c1"]})"));
        const ChatFolder back = ChatFolder::fromJson(json::parse(written));
        QCOMPARE(back.id, folder.id);
        QCOMPARE(back.name, folder.name);
        QCOMPARE(back.direct, true);
        QCOMPARE(back.groups, false);
        QCOMPARE(back.unreadOnly, true);
        QCOMPARE(back.chatIds, folder.chatIds);

        // Fields with default values are written too, and a null name becomes an empty string and
        // not a JSON null.
        const ChatFolder empty{.id = QStringLiteral("e"), .name = QString()};
        QCOMPARE(json::dump(empty.toJson()),
                 QByteArray(R"({"id":"e","name":"","direct":false,"groups":false,"unread_only":false,"chats":[]})"));
    }

    void folderFromLooseJson()
    {
        // The flags accept only a JSON true: the text "true" and the number 1 both count as false
        // and raise no error. Repeated chat ids are dropped and the first place is kept, so b, a,
        // b becomes b, a.
        const ChatFolder folder = ChatFolder::fromJson(json::parse(
            R"({"chats":["b","a","b"],"direct":"true","groups":1,"unread_only":true,"id":"x"})"));
        QCOMPARE(folder.id, QStringLiteral("x"));
        QCOMPARE(folder.name, QString());
        QCOMPARE(folder.direct, false);
        QCOMPARE(folder.groups, false);
        QCOMPARE(folder.unreadOnly, true);
        QCOMPARE(folder.chatIds, (QStringList{"b", "a"}));
        QVERIFY(ChatFolder::fromJson(json::parse(R"({"id":"y"})")).chatIds.isEmpty());
    }

    // Unlike the flags, the id, the name and the chats must have the right type, and the id must
    // be there. One wrong entry fails the whole list of chats instead of being skipped.
    void folderTypeErrors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("no id") << QByteArray(R"({"name":"n"})");
        QTest::newRow("numeric id") << QByteArray(R"({"id":7})");
        QTest::newRow("numeric name") << QByteArray(R"({"id":"f","name":5})");
        QTest::newRow("chats as text") << QByteArray(R"({"id":"f","chats":"c1"})");
        QTest::newRow("numeric chat id") << QByteArray(R"({"id":"f","chats":["c1",2]})");
        QTest::newRow("not an object") << QByteArray(R"(["f"])");
    }
    void folderTypeErrors()
    {
        QFETCH(QByteArray, document);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, ChatFolder::fromJson(json::parse(document)));
    }

    // The two type flags and the list of ids are alternatives: a chat passes if any of them fits,
    // or if none is set. The unread condition is applied on top of that and can only take chats
    // away.
    void folderMatches_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("groups");
        QTest::addColumn<bool>("unreadOnly");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("chatIsGroup");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("shown");
        QTest::newRow("direct flag, direct chat") << true << false << false << QStringList{} << false << "c1" << 0 << true;
        QTest::newRow("direct flag, group") << true << false << false << QStringList{} << true << "g1" << 0 << false;
        QTest::newRow("direct flag or listed group") << true << false << false << QStringList{"g1"} << true << "g1" << 0 << true;
        QTest::newRow("groups flag, direct chat") << false << true << false << QStringList{} << false << "c1" << 0 << false;
        QTest::newRow("ids only, listed") << false << false << false << QStringList{"c1"} << false << "c1" << 0 << true;
        // A list of ids is a condition even when both flags are off, so a chat that isn't in it is
        // left out. With an empty list it would pass.
        QTest::newRow("ids only, not listed") << false << false << false << QStringList{"c1"} << false << "c2" << 0 << false;
        QTest::newRow("nothing set lets all pass") << false << false << false << QStringList{} << true << "g1" << 0 << true;
        QTest::newRow("unread only, read chat") << false << false << true << QStringList{} << false << "c1" << 0 << false;
        QTest::newRow("unread only, unread chat") << false << false << true << QStringList{} << false << "c1" << 3 << true;
        QTest::newRow("unread only after type test") << true << true << true << QStringList{} << true << "g1" << 1 << true;
        // Being listed gets the chat past the first test, but with no unread messages it is still
        // hidden.
        QTest::newRow("unread only, read listed chat") << false << false << true << QStringList{"c1"} << false << "c1" << 0 << false;
    }
    void folderMatches()
    {
        QFETCH(bool, direct);
        QFETCH(bool, groups);
        QFETCH(bool, unreadOnly);
        QFETCH(QStringList, ids);
        QFETCH(bool, chatIsGroup);
        QFETCH(QString, chatId);
        QFETCH(int, unread);
        const ChatFolder folder{.id = QStringLiteral("f"), .name = QStringLiteral("F"), .direct = direct,
                                .groups = groups, .unreadOnly = unreadOnly, .chatIds = ids};
        // The chat has no members, since matching looks at its type, its id and its unread count.
        const Chat chat = chatOf(chatIsGroup ? ChatType::group : ChatType::direct, {}, chatId, unread);
        QTEST(folder.matches(chat), "shown");
    }
};

VARNEL_TEST(TestModels)
#include "test_models.moc"
