// SPDX-License-Identifier: GPL-3.0-or-later
#include "bubble_view_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

// Lets a Message be stored in a QVariant, which the data table below needs for its column and for
// QFETCH.
Q_DECLARE_METATYPE(Message)

// Message rows in a real engine: what each kind of message shows, and that the engine has
// nothing to complain about while building them.
class TestMessageBubble : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsEveryKindWithoutWarnings_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<bool>("mine");
        Message deleted = textMessage(u"m2"_s, u"gone"_s);
        deleted.deleted = true;
        Message undecryptable = textMessage(u"m3"_s, QString());
        // Having no text at all differs from empty text, so the value is reset after the helper
        // has set it.
        undecryptable.text.reset();
        undecryptable.decryptFailed = true;
        QTest::newRow("incoming text") << textMessage(u"m1"_s, u"Hello there"_s) << false;
        QTest::newRow("own text") << textMessage(u"m1"_s, u"Hello there"_s, u"me"_s) << true;
        QTest::newRow("deleted") << deleted << false;
        QTest::newRow("undecryptable") << undecryptable << false;
    }
    void buildsEveryKindWithoutWarnings()
    {
        QFETCH(Message, message);
        QFETCH(bool, mine);
        BubbleViewFixture bench;
        // Without a bubble the rest would dereference null; the collected warnings are printed as
        // the reason.
        QVERIFY2(bench.bubble(), qPrintable(bench.warnings.join(u'\n')));
        bench.show(message, {{u"isMine"_s, mine}, {u"meId"_s, u"me"_s}, {u"firstInRun"_s, true},
                             {u"lastInRun"_s, true}});
        QVERIFY(QTest::qWaitForWindowExposed(&bench.window()));
        // The layout settles after the window is shown, so the height is polled. An empty row
        // would stay below the limit.
        QTRY_VERIFY(bench.bubble()->height() > 20);
        // Checked last, so that warnings raised during layout count as well.
        QVERIFY2(bench.warnings.isEmpty(), qPrintable(bench.warnings.join(u'\n')));
    }
};

VARNEL_TEST(TestMessageBubble)
#include "test_message_bubble.moc"
