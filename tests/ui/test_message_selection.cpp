// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_chats_fixture.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/chat/drag_selection.h"
#include "ui/chat/message_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// m0 … m9, oldest first.
QStringList windowIds()
{
    // The number in an id equals its index here, so the data tables can give plain positions and
    // ids[3] is "m3".
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids << u"m%1"_s.arg(i);
    return ids;
}

// Inclusive on both ends and accepts them in either order, with the result oldest first: from m6
// to m2 gives a = 6 and b = 2, so mid(2, 5) returns m2 to m6. MessageSelection::range is held to
// the same contract in selectionOverTheWindow.
QStringList rangeIn(const QStringList &ids, const QString &from, const QString &to)
{
    const qsizetype a = ids.indexOf(from), b = ids.indexOf(to);
    // indexOf gives -1 for an id outside the window. Without this check the -1 would go into min
    // and abs as if it were a position.
    if (a < 0 || b < 0)
        return {};
    return ids.mid(std::min(a, b), std::abs(b - a) + 1);
}

// A set, because the reducer's result is compared by membership and the order of choosing plays no
// part.
QSet<QString> idSet(const QList<int> &positions)
{
    QSet<QString> set;
    for (int p : positions)
        set << u"m%1"_s.arg(p);
    return set;
}

} // namespace

// Selecting messages: the drag reducer on its own, then the selection over a real chat.
class TestMessageSelection : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row as well as each test, so no row inherits
    // chats or profiles from the one before.
    void init() { _f.start(); }
    void cleanup() { _f.stop(); }

    // Each move goes straight down by `distances[i]` from the press, over message `under[i]`
    // (-1: over no message); `expected` is the selection after the last move.
    void dragSelects_data()
    {
        QTest::addColumn<QList<int>>("base");
        QTest::addColumn<int>("pressOn");
        QTest::addColumn<QList<int>>("distances");
        QTest::addColumn<QList<int>>("under");
        QTest::addColumn<QList<int>>("expected");

        // A press on nothing has no anchor, so even 100 pixels of travel onto m3 selects nothing.
        QTest::newRow("press off every message") << QList<int>{} << -1 << QList<int>{100} << QList<int>{3} << QList<int>{};
        // The threshold is 14 pixels and inclusive: 13 is still a click, while the next row's 14
        // starts a drag.
        QTest::newRow("below the threshold") << QList<int>{} << 3 << QList<int>{13} << QList<int>{5} << QList<int>{};
        QTest::newRow("at the threshold") << QList<int>{} << 3 << QList<int>{14} << QList<int>{4} << QList<int>{3, 4};
        // The range goes m3–m5, m3–m7, then m3–m5 again. m6 and m7 drop out because a move
        // combines the base with the current range, not with the previous result.
        QTest::newRow("there and back shrinks, the base stays")
            << QList<int>{1} << 3 << QList<int>{20, 60, 40} << QList<int>{5, 7, 5} << QList<int>{1, 3, 4, 5};
        // The pointer travels down, yet the range runs to older messages: the direction comes from
        // the ids, not from the pixels.
        QTest::newRow("towards older") << QList<int>{} << 6 << QList<int>{30} << QList<int>{2}
                                       << QList<int>{2, 3, 4, 5, 6};
        // The -1 becomes a null id. That move reports no new selection, so the earlier m3–m5 must
        // survive in the caller.
        QTest::newRow("a gap keeps the last range")
            << QList<int>{} << 3 << QList<int>{20, 30} << QList<int>{5, -1} << QList<int>{3, 4, 5};
        // With the pointer back on m3 the range is that one message. m4 to m6 are given up and m8
        // stays because it was in the base.
        QTest::newRow("back onto the anchor") << QList<int>{8} << 3 << QList<int>{20, 25} << QList<int>{6, 3}
                                              << QList<int>{3, 8};
    }
    void dragSelects()
    {
        QFETCH(QList<int>, base);
        QFETCH(int, pressOn);
        QFETCH(QList<int>, distances);
        QFETCH(QList<int>, under);
        QFETCH(QList<int>, expected);
        const QStringList ids = windowIds();
        // The reducer learns the order of messages through this callback alone, which lets it run
        // here without a chat.
        const DragSelection::Range range = [&](const QString &a, const QString &b) { return rangeIn(ids, a, b); };
        // Mid-list: no edge scroll.
        const ListFrame frame{200, 400, 100, 1000};

        DragSelection drag;
        QSet<QString> selection = idSet(base);
        // The selection at the time of the press becomes the base that later ranges are added to.
        drag.press(QPointF(50, 100), pressOn < 0 ? QString() : ids[pressOn], selection);
        for (int i = 0; i < distances.size(); ++i) {
            const QString idUnder = under[i] < 0 ? QString() : ids[under[i]];
            DragSelection::Step step = drag.move(QPointF(50, 100 + distances[i]), idUnder, range, frame);
            // The frame's y of 200 lies outside both edge zones, so no move here may ask for a
            // scroll, however far it goes.
            QVERIFY(!step.offset);
            // An unset selection means "no change", which differs from an empty set. Taking it as
            // empty would wipe the range when the pointer crosses a gap.
            if (step.selection)
                selection = *step.selection;
        }
        // The base is added on the right side too, so a row may leave it out of `expected`; losing
        // a base message still fails.
        QCOMPARE(selection, idSet(base) + idSet(expected));
        drag.release();
        QVERIFY(!drag.dragging());
        // This move is 300 pixels from the old press and over m9, so it would select if release
        // had kept the anchor.
        QVERIFY(!drag.move(QPointF(50, 400), ids[9], range, frame).selection);
    }

    void edgeScroll_data()
    {
        // The columns feed ListFrame, whose values are the pointer's y, the height of the area,
        // the current offset from the newest end and the largest offset.
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("expected");
        // The area is 400 high and the list goes 1000 from its newest end.
        QTest::newRow("top zone: older") << 10.0 << 100.0 << 114.0;
        // Outside the area the step is still 14, the same as just inside it; distance beyond the
        // edge does not speed it up.
        QTest::newRow("above the area") << -30.0 << 100.0 << 114.0;
        // The borders themselves do not scroll: the top zone is y < 48 and the bottom one y > 352,
        // which is 400 - 48.
        QTest::newRow("top zone ends at 48") << 48.0 << 100.0 << 100.0;
        QTest::newRow("bottom zone: newer") << 390.0 << 100.0 << 86.0;
        QTest::newRow("below the area") << 460.0 << 100.0 << 86.0;
        QTest::newRow("bottom zone starts after 352") << 352.0 << 100.0 << 100.0;
        QTest::newRow("middle") << 200.0 << 100.0 << 100.0;
        // 995 + 14 would be 1009, past the end of the list, so the result stops at 1000. In the
        // next row 5 - 14 = -9 stops at 0.
        QTest::newRow("clamped at the oldest end") << 10.0 << 995.0 << 1000.0;
        QTest::newRow("clamped at the newest end") << 390.0 << 5.0 << 0.0;
    }
    void edgeScroll()
    {
        QFETCH(double, y);
        QFETCH(double, offset);
        QFETCH(double, expected);
        // The function is static and works from the frame alone. Whether a drag is running is
        // decided in move, which the next test covers.
        QCOMPARE(DragSelection::edgeScroll(ListFrame{y, 400, offset, 1000}), expected);
    }

    void edgeScrollOnlyWhileDraggingFromAMessage()
    {
        const QStringList ids = windowIds();
        const DragSelection::Range range = [&](const QString &a, const QString &b) { return rangeIn(ids, a, b); };
        DragSelection drag;
        // From no message: never a scroll.
        drag.press(QPointF(50, 200), QString(), {});
        // The move covers 190 pixels, ends in the top zone and is over m1, so the missing anchor
        // is the one thing that holds back the scroll.
        QVERIFY(!drag.move(QPointF(50, 10), ids[1], range, ListFrame{10, 400, 100, 1000}).offset);
        drag.release();
        // From a message, but not yet past the threshold.
        drag.press(QPointF(50, 20), ids[5], {});
        // y = 10 is in the zone, but the pointer is 10 pixels from the press at 20, short of the
        // 14 that start a drag.
        QVERIFY(!drag.move(QPointF(50, 10), ids[5], range, ListFrame{10, 400, 100, 1000}).offset);
        // Each move in the zone is one step; between moves nothing happens.
        QCOMPARE(drag.move(QPointF(50, 4), ids[5], range, ListFrame{4, 400, 100, 1000}).offset, 114.0);
        // The frame carries the offset that the previous step returned, as a list that had applied
        // it would: 114 + 14 = 128.
        QCOMPARE(drag.move(QPointF(50, 3), ids[5], range, ListFrame{3, 400, 114, 1000}).offset, 128.0);
    }

    // Over a real window: order, range, ids that leave the window, copying.
    void selectionOverTheWindow()
    {
        const Chat chat = _f.direct();
        const QList<Message> sent = _f.send(*_f.asAlice, chat.id, {u"one"_s, u"two"_s, u"three"_s, u"four"_s});
        auto view = _f.open(chat.id);
        MessageSelection selection;
        selection.setChat(view.get());
        // Created after setChat, so that the count below covers the toggles and nothing from
        // attaching the chat.
        QSignalSpy changed(&selection, &MessageSelection::changed);

        // The ends are given newest first and the result still comes oldest first.
        QCOMPARE(selection.range(sent[3].id, sent[1].id), (QStringList{sent[1].id, sent[2].id, sent[3].id}));
        QCOMPARE(selection.range(sent[0].id, u"gone"_s), QStringList());
        QVERIFY(!selection.selecting());

        selection.toggle(sent[2].id);
        // The older message is toggled second on purpose: copyText must follow the order of the
        // chat, not the order of choosing, and put a blank line between texts.
        selection.toggle(sent[0].id);
        QVERIFY(selection.selecting());
        QCOMPARE(selection.count(), 2);
        QVERIFY(selection.hasText());
        QCOMPARE(selection.copyText(), u"one\n\nthree"_s);
        selection.toggle(sent[2].id);
        QCOMPARE(selection.count(), 1);
        // Two toggles on and one off, one signal for each.
        QCOMPARE(changed.size(), 3);

        // Deleted for me, it leaves the window but stays selected.
        selection.select(sent[3].id);
        // select added the fourth message next to the first. Deleting the first now leaves one
        // chosen message inside the window and one outside it.
        QCoro::waitFor(_f.asAlice->deleteForMe({sent[0].id}));
        _f.settle();
        // The window learns of the deletion through the event loop, so the count is polled.
        QTRY_COMPARE(view->messageCount(), 3);
        QVERIFY(selection.contains(sent[0].id));
        // contains looks at the chosen ids, while count and selectedMessages take in just those
        // the window still holds: two ids are chosen, one is counted.
        QCOMPARE(selection.count(), 1);
        QCOMPARE(selection.selectedMessages().first().id, sent[3].id);

        selection.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"four"_s);
        QVERIFY(!selection.selecting());
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"copied"_s)});
    }

    // The drag through the selection object: the ids of the window, and the list's new offset.
    void dragOverTheWindow()
    {
        const Chat chat = _f.direct();
        const QList<Message> sent = _f.send(*_f.asBoris, chat.id, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
        auto view = _f.open(chat.id);
        MessageSelection selection;
        selection.setChat(view.get());
        // Chosen before the press, so this message is the base of the drag and counts in the
        // totals below.
        selection.toggle(sent[0].id);
        QSignalSpy dragging(&selection, &MessageSelection::draggingChanged);

        selection.press(QPointF(10, 300), sent[4].id);
        // -1.0 stands for "leave the offset alone", as 0 is a real offset. Ten pixels are below
        // the threshold, so the drag has not begun either.
        QCOMPARE(selection.move(QPointF(10, 290), sent[4].id, 290, 400, 0, 500), -1.0);
        QVERIFY(!selection.dragging());
        QCOMPARE(selection.move(QPointF(10, 250), sent[2].id, 250, 400, 0, 500), -1.0);
        QVERIFY(selection.dragging());
        // The range from the third to the fifth message is three, and the first from the base
        // makes four.
        QCOMPARE(selection.count(), 4);
        // y = 20 is in the top zone, so the offset goes from 0 to 14. The same move also extends
        // the range to the second message, which makes five.
        QCOMPARE(selection.move(QPointF(10, 20), sent[1].id, 20, 400, 0, 500), 14.0);
        QCOMPARE(selection.count(), 5);
        selection.release();
        QVERIFY(!selection.dragging());
        // One signal for the start of the drag and one for its end; the moves in between do not
        // repeat it.
        QCOMPARE(dragging.size(), 2);
        QCOMPARE(selection.count(), 5);
    }
};

VARNEL_TEST(TestMessageSelection)
#include "test_message_selection.moc"
