// SPDX-License-Identifier: GPL-3.0-or-later
#include "home_chat_records.h"
#include "test_registry.h"

#include "i18n.h"
#include "state/settings.h"
#include "ui/home/chat_listing.h"
#include "ui/home/chat_row_text.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace home_chat_records;
using chat_row_text::PieceRole;
using chat_row_text::PreviewPiece;
using chat_row_text::Tick;

// Builds chats and messages in memory and checks what two groups of functions make of them: the
// text side of a chat row (preview pieces, tick, badges, menu, markup) and the choice of chats for
// the list. No screen or repository takes part, so each case depends on its own records and on the
// viewer passed as me. The preview cases are a table whose rows carry a whole Chat as test data.
// Expected labels go through the same translation call as the program, so those cases hold in any
// interface language.
Q_DECLARE_METATYPE(Chat)

namespace {

Attachment attachment(const QString &name, const QString &mime)
{
    // The id comes from the name, so two attachments with the same name would share an id.
    Attachment a;
    a.id = u"a-"_s + name;
    a.name = name;
    a.mime = mime;
    return a;
}

// Takes the message by value, so the caller's copy stays as it was; attachments it already had are
// replaced, not added to.
Message withAttachment(Message m, const Attachment &a)
{
    m.attachments = {a};
    return m;
}

// Flattens the pieces into one string, so a single comparison covers the text, the role and the
// order. An accent piece "Vika: " and a base piece "yo" give "accent:Vika: |base:yo"; an empty
// list gives an empty string, which is what the "nothing" row expects.
QString piecesText(const QList<PreviewPiece> &pieces)
{
    QStringList out;
    for (const PreviewPiece &p : pieces)
        out << chat_row_text::pieceRoleName(p.role) + u':' + p.text;
    return out.join(u'|');
}

} // namespace

// What a chat row shows and which chats the list shows.
class TestHomeChatListRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preview_data()
    {
        QTest::addColumn<Chat>("chat");
        QTest::addColumn<QString>("pieces");
        // The colon and the space belong to the accent piece itself, not to the text that follows.
        const QString you = u"accent:"_s + ::tr(u"you"_s) + u": "_s;
        const UserProfile vika = user(u"u-vika"_s, u"Vika"_s);
        Message photo = withAttachment(message(me, QString()), attachment(u"p.jpg"_s, u"image/jpeg"_s));
        // Removes the text altogether, so this photo has no caption value at all.
        photo.text.reset();
        // The text stays in the record, here and in the undecryptable message below, so these rows
        // prove that the flag wins over it.
        Message deleted = message(me, u"gone"_s);
        deleted.deleted = true;
        Message undecryptable = message(u"u-d1"_s, u"secret"_s);
        undecryptable.decryptFailed = true;
        Chat drafted = withMessage(direct(u"d1"_s, u"Boris"_s), message(u"u-d1"_s, u"hello"_s));
        // Leading and trailing spaces must go and the line break must become a space: the row
        // expects "line one line two".
        drafted.draft = u" line one\nline two "_s;
        // Copied from the drafted chat to keep its last message, "hello", as the text to fall back
        // on when the draft is only whitespace.
        Chat blankDraft = drafted;
        blankDraft.draft = u"  \n "_s;

        QTest::newRow("own photo without caption")
            << withMessage(direct(u"d1"_s, u"Boris"_s), photo) << you + u"|accent:"_s + ::tr(u"photo"_s);
        // A caption takes the place of the photo label instead of standing beside it.
        QTest::newRow("own photo with caption")
            << withMessage(direct(u"d1"_s, u"Boris"_s), withAttachment(message(me, u"look"_s), attachment(u"p.jpg"_s, u"image/png"_s)))
            << you + u"|base:look"_s;
        QTest::newRow("own deleted") << withMessage(direct(u"d1"_s, u"Boris"_s), deleted)
                                     << you + u"|base:"_s + ::tr(u"message_deleted"_s);
        QTest::newRow("undecryptable") << withMessage(direct(u"d1"_s, u"Boris"_s), undecryptable)
                                       << u"base:"_s + ::tr(u"decrypt_failed_short"_s);
        QTest::newRow("peer in a direct chat has no prefix")
            << withMessage(direct(u"d1"_s, u"Boris"_s), message(u"u-d1"_s, u"hi"_s)) << u"base:hi"_s;
        // The sender's name is found among the group's members. The next row sends the same
        // message to a group without her, and the prefix is dropped while the text stays.
        QTest::newRow("group member") << withMessage(group(u"g1"_s, u"Team"_s, {vika}), message(vika.id, u"yo"_s))
                                      << u"accent:Vika: |base:yo"_s;
        QTest::newRow("group former member") << withMessage(group(u"g1"_s, u"Team"_s), message(vika.id, u"yo"_s))
                                             << u"base:yo"_s;
        QTest::newRow("saved messages have no you") << withMessage(saved(), message(me, u"note"_s)) << u"base:note"_s;
        // Shows the voice label and not the file name, unlike the PDF below.
        QTest::newRow("voice note") << withMessage(group(u"g1"_s, u"Team"_s, {vika}),
                                                   withAttachment(message(vika.id, QString()),
                                                                  attachment(u"voice_1200.ogg"_s, u"audio/ogg"_s)))
                                    << u"accent:Vika: |accent:"_s + ::tr(u"voice_message"_s);
        QTest::newRow("a file by name") << withMessage(direct(u"d1"_s, u"Boris"_s),
                                                       withAttachment(message(u"u-d1"_s, QString()),
                                                                      attachment(u"plan.pdf"_s, u"application/pdf"_s)))
                                        << u"accent:plan.pdf"_s;
        QTest::newRow("draft") << drafted << u"error:"_s + ::tr(u"draft"_s) + u": |base:line one line two"_s;
        QTest::newRow("blank draft shows the message") << blankDraft << u"base:hello"_s;
        QTest::newRow("nothing") << direct(u"d1"_s, u"Boris"_s) << QString();
    }
    void preview()
    {
        QFETCH(Chat, chat);
        QFETCH(QString, pieces);
        QCOMPARE(piecesText(chat_row_text::rowPreview(chat, me)), pieces);
    }

    void tick()
    {
        // Has no message of its own; each check adds one to a copy, and the last check uses it
        // bare.
        const Chat chat = direct(u"d1"_s, u"Boris"_s);
        const struct
        {
            MessageStatus status;
            Tick tick;
        } ticks[] = {
            {MessageStatus::pending, Tick::clock},   {MessageStatus::sent, Tick::single},
            {MessageStatus::delivered, Tick::doubleCheck}, {MessageStatus::read, Tick::doubleRead},
            {MessageStatus::failed, Tick::error},
        };
        for (const auto &t : ticks) {
            Message m = message(me, u"x"_s);
            m.status = t.status;
            QCOMPARE(chat_row_text::tickFor(withMessage(chat, m), me), t.tick);
        }
        Message deleted = message(me, u"x"_s);
        deleted.deleted = true;
        // From here on there is no tick: for a deleted message, one from the peer, one in the
        // saved messages, and a chat without any message.
        QCOMPARE(chat_row_text::tickFor(withMessage(chat, deleted), me), Tick::none);
        QCOMPARE(chat_row_text::tickFor(withMessage(chat, message(u"u-d1"_s, u"x"_s)), me), Tick::none);
        QCOMPARE(chat_row_text::tickFor(withMessage(saved(), message(me, u"x"_s)), me), Tick::none);
        QCOMPARE(chat_row_text::tickFor(chat, me), Tick::none);
    }

    void badges()
    {
        QCOMPARE(chat_row_text::badgeText(0), QString());
        // The largest number shown in full; one more gives "999+". The rail has its own, lower
        // limit of 99.
        QCOMPARE(chat_row_text::badgeText(999), u"999"_s);
        QCOMPARE(chat_row_text::badgeText(1000), u"999+"_s);
        QCOMPARE(chat_row_text::railBadgeText(99), u"99"_s);
        QCOMPARE(chat_row_text::railBadgeText(100), u"99+"_s);
    }

    void menu()
    {
        Chat chat = direct(u"d1"_s, u"Boris"_s);
        const auto labels = [](const Chat &c) {
            QStringList out;
            // Pairs the action key with its label, because a toggled state changes the label while
            // the key stays the same.
            for (const auto &e : chat_row_text::menuEntries(c))
                out << e.key + u'=' + e.labelKey;
            return out;
        };
        QCOMPARE(labels(chat), (QStringList{u"pin=pin_chat"_s, u"archive=to_archive"_s, u"mute=mute"_s}));
        chat.pinned = chat.archived = chat.muted = true;
        // Unread messages are what add the fourth entry, "read"; the chat above has none and gets
        // three.
        chat.unread = 2;
        QCOMPARE(labels(chat), (QStringList{u"pin=unpin_chat"_s, u"archive=unarchive"_s, u"mute=unmute"_s,
                                            u"read=mark_read"_s}));
    }

    // Peer text becomes no markup when the pieces are coloured.
    void styledPiecesAreEscaped()
    {
        const QList<PreviewPiece> pieces{{u"<b>Eve</b>: "_s, PieceRole::accent}, {u"1 < 2 & 3"_s, PieceRole::base}};
        // Only the accent piece is wrapped in a font tag, in the first colour; the base piece is
        // escaped too but stays unwrapped.
        QCOMPARE(chat_row_text::styledPieces(pieces, u"#112233"_s, u"#ff0000"_s),
                 u"<font color=\"#112233\">&lt;b&gt;Eve&lt;/b&gt;: </font>1 &lt; 2 &amp; 3"_s);
    }

    void listing()
    {
        Chat unread = direct(u"d1"_s, u"Abby"_s, 500);
        Chat mutedUnread = direct(u"d2"_s, u"Carl"_s, 3);
        mutedUnread.muted = true;
        // The title has no "ab", so a search can find this chat only through its preview, "grab
        // lunch".
        const Chat team = withMessage(group(u"g1"_s, u"Team"_s), message(me, u"grab lunch"_s));
        const QList<Chat> chats{unread, mutedUnread, team};
        // The badge checks below pick folders by position, so they depend on the order of the
        // default folders.
        const QList<ChatFolder> tabs = Settings::defaultFolders();
        const auto listed = [&](const QString &query, const QString &folder) {
            QStringList out;
            for (const Chat &c : chat_listing::listedChats(chats, query, folder, tabs, me))
                out << c.id;
            return out;
        };
        QCOMPARE(listed(QString(), u"all"_s), (QStringList{u"d1"_s, u"d2"_s, u"g1"_s}));
        QCOMPARE(listed(QString(), u"groups"_s), QStringList{u"g1"_s});
        // A muted chat is still listed as unread, although the badge leaves it out.
        QCOMPARE(listed(QString(), u"unread"_s), (QStringList{u"d1"_s, u"d2"_s}));
        // The query ignores the folder, matches titles and previews, and is not trimmed.
        QCOMPARE(listed(u"AB"_s, u"groups"_s), (QStringList{u"d1"_s, u"g1"_s}));
        // The trailing space matters: "ab " occurs in "grab lunch" but not in "Abby".
        QCOMPARE(listed(u"ab "_s, u"all"_s), QStringList{u"g1"_s});
        // Chats, not messages; muted ones do not count.
        QCOMPARE(chat_listing::folderBadge(chats, tabs.at(2)), 1);
        QCOMPARE(chat_listing::folderBadge(chats, tabs.at(0)), 1);
        // The one combination that offers the row; each of the four checks after it changes a
        // single argument, and that alone must withdraw the offer.
        QVERIFY(chat_listing::archiveRowOffered(false, 1, QString(), u"all"_s));
        QVERIFY(!chat_listing::archiveRowOffered(false, 1, QString(), u"groups"_s));
        QVERIFY(!chat_listing::archiveRowOffered(false, 1, u"a"_s, u"all"_s));
        QVERIFY(!chat_listing::archiveRowOffered(true, 1, QString(), u"all"_s));
        QVERIFY(!chat_listing::archiveRowOffered(false, 0, QString(), u"all"_s));
        // The first flag empties the tabs even with the second one set; the next check shows that
        // an unset second flag does so by itself.
        QVERIFY(chat_listing::tabs(tabs, true, true).isEmpty());
        QVERIFY(chat_listing::tabs(tabs, false, false).isEmpty());
    }
};

VARNEL_TEST(TestHomeChatListRows)
#include "test_home_chat_list_rows.moc"
