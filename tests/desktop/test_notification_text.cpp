// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop/notification_text.h"
#include "test_registry.h"

#include "data/models.h"
#include "i18n.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks how a message becomes notification text, when it counts as a mention of the user, and how
// a chat id becomes a toast number. The first two are tables: each row builds a Message, with an
// attachment if a file name is given, and compares one function's result. The English strings are
// loaded once before the rows, since the expected labels depend on them.
class TestNotificationText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoro::waitFor(I18n::instance().load(u"en"_s)); }

    void messageText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("shown");
        // Both \n and \r\n turn into a single space, and the outer blanks are trimmed.
        QTest::newRow("line breaks") << u"  one\ntwo\r\nthree  "_s << QString() << QString() << u"one two three"_s;
        QTest::newRow("image alone") << QString() << u"a.png"_s << u"image/png"_s << u"🖼 Photo"_s;
        QTest::newRow("image with caption") << u"look"_s << u"a.png"_s << u"image/png"_s << u"🖼 Photo, look"_s;
        QTest::newRow("voice note") << QString() << u"voice_1200_AB.m4a"_s << u"audio/mp4"_s << u"🎤 Voice message"_s;
        // The type is video/mp4 here and in the next row, so it is the file name that makes this
        // one a video message.
        QTest::newRow("round note") << u"hi"_s << u"round_900.mp4"_s << u"video/mp4"_s << u"📹 Video message, hi"_s;
        QTest::newRow("video") << QString() << u"clip.mp4"_s << u"video/mp4"_s << u"📹 Video"_s;
        QTest::newRow("audio file") << QString() << u"song.mp3"_s << u"audio/mpeg"_s << u"🎵 song.mp3"_s;
        // Text of blanks alone counts as no caption, and the angle brackets in the name come
        // through unescaped.
        QTest::newRow("other file") << u" \n "_s << u"<b>.pdf"_s << u"application/pdf"_s << u"📎 <b>.pdf"_s;
    }
    void messageText()
    {
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        QFETCH(QString, mime);
        QFETCH(QString, shown);
        Message message{.id = u"m1"_s, .text = text};
        if (!fileName.isEmpty())
            message.attachments << Attachment{.id = u"a1"_s, .name = fileName, .mime = mime};
        // A null QString in the table stands for a message without text; an empty optional is not
        // the same as one holding an empty string.
        if (text.isNull())
            message.text.reset();
        QCOMPARE(notification_text::messageText(message), shown);
    }

    void mentions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("mentioned");
        QTest::newRow("at the start") << u"@Bob hi"_s << u"bob"_s << true;
        QTest::newRow("after punctuation, upper case") << u"hi, @BOB!"_s << u"bob"_s << true;
        QTest::newRow("after a line break") << u"hi\n@bob"_s << u"bob"_s << true;
        // The character before the @ matters as well as the one after the name: a letter before
        // it, or a letter or underscore after it, rules the mention out, while a dot ends the
        // name.
        QTest::newRow("inside a word") << u"a@bob"_s << u"bob"_s << false;
        QTest::newRow("a longer name") << u"@bobby"_s << u"bob"_s << false;
        QTest::newRow("followed by an underscore") << u"@bob_x"_s << u"bob"_s << false;
        QTest::newRow("followed by a dot") << u"@bob."_s << u"bob"_s << true;
        QTest::newRow("special characters are literal") << u"@b.b"_s << u"b.b"_s << true;
        QTest::newRow("a dot is not any character") << u"@bob"_s << u"b.b"_s << false;
        // Used as a regular expression, "a+" would mean one or more letters a and the plus sign
        // would not be matched literally.
        QTest::newRow("a pattern-looking name") << u"@a+"_s << u"a+"_s << true;
        QTest::newRow("no name of mine") << u"@bob"_s << QString() << false;
        QTest::newRow("no text") << QString() << u"bob"_s << false;
    }
    void mentions()
    {
        QFETCH(QString, text);
        QFETCH(QString, username);
        QFETCH(bool, mentioned);
        Message message{.id = u"m1"_s, .text = text};
        if (text.isNull())
            message.text.reset();
        QCOMPARE(notification_text::mentions(message, UserProfile{.id = u"u1"_s, .username = username}), mentioned);
    }

    void toastIdIsStableAndBelow2To31()
    {
        // Fixed values: the id must not change between runs or builds.
        QCOMPARE(notification_text::toastId(QString()), int(2166136261u & 0x7FFFFFFFu));
        // These are the 32-bit FNV-1a values, the first being the starting value for empty input.
        // Masking clears the top bit, so 0xE40C292C becomes 0x640C292C and fits a non-negative
        // int.
        QCOMPARE(notification_text::toastId(u"a"_s), int(0xE40C292Cu & 0x7FFFFFFFu));
        // Includes non-Latin text and a 300-character id, so the range check is not limited to
        // short ASCII input.
        for (const QString &id : {u"chat-1"_s, u"чат"_s, QString(300, u'x')}) {
            const int value = notification_text::toastId(id);
            QVERIFY(value >= 0);
            QCOMPARE(notification_text::toastId(QString(id)), value);
        }
        // Ids that differ in the last character alone must still get separate numbers.
        QVERIFY(notification_text::toastId(u"chat-1"_s) != notification_text::toastId(u"chat-2"_s));
    }
};

VARNEL_TEST(TestNotificationText)
#include "test_notification_text.moc"
