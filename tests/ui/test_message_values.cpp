// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/chat/message_values.h"

#include <QJSEngine>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the conversion between chat records and the variant maps that QML works with, in both
// directions. An attachment goes into a map and back and is compared field by field, a map with
// values of the wrong types is read as an attachment, and a message is turned into a map and
// examined by JavaScript expressions. Those expressions run in an engine that has the map as the
// global `v`, so the test sees what a script sees and not what C++ stored. The sample attachment
// has a local path that is present but empty, which the round trip must keep.
Attachment fullAttachment()
{
    return Attachment{.id = u"a1"_s, .messageId = u"m1"_s, .name = u"50% off.pdf"_s, .mime = u"application/pdf"_s,
                      .size = 5'000'000'000, .localPath = u""_s, .remoteId = u"r1"_s, .encKey = u"k"_s,
                      .encNonce = u"n"_s};
}

// Evaluates a JS expression over `v`, as a QML binding would see the map.
QJSValue seenFromQml(QJSEngine &engine, const QVariantMap &map, const QString &expression)
{
    // The map becomes a JavaScript object under the global name `v`; another call on the same
    // engine would replace it.
    engine.globalObject().setProperty(u"v"_s, engine.toScriptValue(map));
    return engine.evaluate(expression);
}

} // namespace

class TestMessageValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty but present text must stay distinct from an absent one, and sizes above 2^31
    // must survive the trip.
    void attachmentRoundTrip()
    {
        const Attachment back = message_values::toAttachment(message_values::fromAttachment(fullAttachment()));
        const Attachment want = fullAttachment();
        QCOMPARE(back.id, want.id);
        QCOMPARE(back.name, want.name);
        // Cut to 32 bits, 5000000000 would come back as 705032704.
        QCOMPARE(back.size, want.size);
        QCOMPARE(back.localPath, want.localPath);
        QCOMPARE(back.remoteId, want.remoteId);
        QCOMPARE(back.encKey, want.encKey);
        QCOMPARE(back.encNonce, want.encNonce);

        // Only the id is set here, so the other texts must come back as absent and not as present
        // but empty.
        const Attachment bare = message_values::toAttachment(message_values::fromAttachment(Attachment{.id = u"b"_s}));
        QVERIFY(!bare.localPath);
        QVERIFY(!bare.encKey);
    }

    // What QML hands back may hold anything: a number where text belongs is no text.
    void attachmentFromWrongTypes()
    {
        // QVariant could turn 7 into the text "7" by itself, so the empty id expected below means
        // that the type is checked, not converted. The size is a word with no number in it and
        // falls back to 0.
        const QVariantMap hostile{{u"id"_s, 7}, {u"localPath"_s, QVariantList{1, 2}}, {u"size"_s, u"big"_s}};
        const Attachment a = message_values::toAttachment(hostile);
        QCOMPARE(a.id, QString());
        QVERIFY(!a.localPath);
        QCOMPARE(a.size, 0);
    }

    void messageAsQmlSeesIt_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent text") << u"v.text === undefined"_s << u"true"_s;
        QTest::newRow("absent reply") << u"v.replyToId === undefined"_s << u"true"_s;
        QTest::newRow("time is a date") << u"v.createdAt instanceof Date"_s << u"true"_s;
        QTest::newRow("status by name") << u"v.status"_s << u"read"_s;
        QTest::newRow("attachment kind") << u"v.attachments[0].isImage"_s << u"true"_s;
        QTest::newRow("reaction") << u"v.reactions[0].emoji"_s << u"👍"_s;
        QTest::newRow("preview") << u"v.preview"_s << u"📎 cat.png"_s;
    }
    void messageAsQmlSeesIt()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        // Text and reply are left unset for the two "absent" rows. With no text, the preview is
        // made from the attachment's name.
        Message m{.id = u"m1"_s, .chatId = u"c1"_s, .senderId = u"u1"_s, .createdAt = QDateTime::currentDateTimeUtc(),
                  .status = MessageStatus::read};
        m.attachments = {Attachment{.id = u"a"_s, .name = u"cat.png"_s, .mime = u"image/png"_s}};
        m.reactions = {Reaction{.userId = u"u2"_s, .emoji = u"👍"_s}};
        QJSEngine engine;
        const QJSValue result = seenFromQml(engine, message_values::fromMessage(m), expression);
        // A thrown script exception comes back as an error value, so it is reported with its own
        // message before the comparison.
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        // Booleans turn into "true" or "false" here, which lets one text column serve all rows.
        QCOMPARE(result.toString(), expected);
    }
};

VARNEL_TEST(TestMessageValues)
#include "test_message_values.moc"
