// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat_view_window.h"
#include "local_chats_fixture.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/message_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// Selecting in the chat view with a real mouse and keys: dragging over the bubbles, the edge
// scroll, the bar's keys, copying, and the right-click menu with its reactions.
class TestMessageSelectionView : public QObject
{
    Q_OBJECT

    LocalChatsFixture _f;
    // Handed to ChatViewWindow::show to be filled. Anything left in it when a test ends makes
    // cleanup fail that test.
    QStringList _warnings;
    QString _chatId;
    // Oldest first and counted from 0, while the texts count from 1: _sent[39] is "message 40".
    QList<Message> _sent;

    // Adds the view's selection object to the shared window helper, so tests can compare the real
    // selection with what the mouse did.
    struct Shown : ChatViewWindow
    {
        MessageSelection *selection() const { return view->property("selection").value<MessageSelection *>(); }
    };

    // Active, so that the window's shortcuts work, and loaded.
    Shown show(const QString &chatId)
    {
        Shown shown{ChatViewWindow::show(chatId, _warnings, this)};
        // Without a view there is nothing to activate or wait for. The caller gets the empty
        // result and can report the collected warnings.
        if (!shown.view)
            return shown;
        shown.window->requestActivate();
        // On failure QVERIFY does a bare return, which does not compile in a function that returns
        // a value, hence the lambda. It leaves just the lambda: the failure is recorded and show
        // carries on.
        [&] { QVERIFY(QTest::qWaitForWindowActive(shown.window.get())); }();
        [&] { QTRY_VERIFY(!shown.state()->loading()); }();
        return shown;
    }

    // Popups draw under the window's overlay, so the search starts at its root.
    static QQuickItem *item(const Shown &shown, const QString &name) { return findInVisualTree(shown.window->contentItem(), name); }
    static QQuickItem *bubble(const Shown &shown, const QString &id) { return item(shown, u"bubble_"_s + id); }
    static double offsetOf(QQuickItem *list) { return list->property("offsetFromNewest").toDouble(); }
    // In scene coordinates, which are what QTest's mouse calls on a window expect. The point is a
    // snapshot, so it must be taken again once the list has scrolled.
    static QPoint centreOf(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Mouse moves with the button held, `step` pixels apart, from one point to the other.
    static void dragAlong(QQuickWindow *window, QPoint from, QPoint to, int step = 8)
    {
        const QPoint delta = to - from;
        // At least one move is sent even when both points are the same. A path of 100 pixels with
        // step 8 gives 12 moves.
        const int steps = std::max(1, int(std::hypot(delta.x(), delta.y()) / step));
        // Points are worked out from the start rather than from the previous one, so rounding does
        // not add up and the last move lands exactly on `to`.
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(window, from + delta * i / steps);
    }

    // Takes positions in _sent, so an expected selection can be written as {34, 35}.
    QSet<QString> ids(std::initializer_list<int> positions)
    {
        QSet<QString> set;
        for (int p : positions)
            set << _sent[p].id;
        return set;
    }

private Q_SLOTS:
    void init()
    {
        _f.start();
        _chatId = _f.direct().id;
        _sent.clear();
        for (int i = 1; i <= 40; ++i) {
            // Puts a minute between messages, so their times differ and the order of the list is
            // not left to ties.
            _f.fixture.clock.advance(60'000);
            _sent << _f.asBoris->sendTextSync(_chatId, u"message %1"_s.arg(i));
        }
        // Boris wrote everything above, so with Alice's profile selected the view shows these as
        // messages from the other side.
        QCoro::waitFor(_f.state->selectLocalProfile(_f.alice.id));
        // Last, so that warnings from the setup are not charged to the test.
        _warnings.clear();
    }

    void cleanup()
    {
        // Before the check, because a failing QVERIFY2 returns at once and would leave the fixture
        // running.
        _f.stop();
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    void mouseDragSelectsAndScrollsAtTheEdge()
    {
        Shown shown = show(_chatId);
        QVERIFY2(shown.view, qPrintable(_warnings.join(u'\n')));
        QQuickItem *list = item(shown, u"messageList"_s);
        QQuickItem *from = nullptr;
        // The lookup sits inside the retried condition because the list builds its bubbles some
        // time after loading; a single lookup before the wait could stay null.
        QTRY_VERIFY((from = bubble(shown, _sent[34].id)) != nullptr);
        QQuickItem *to = bubble(shown, _sent[37].id);
        QVERIFY(to);
        // The list must have settled at its newest end before contentY is noted, or its own layout
        // would look like a scroll caused by the drag.
        QTRY_COMPARE(offsetOf(list), 0.0);
        const double contentY = list->property("contentY").toDouble();

        // From one bubble down across three others: the list holds still and the four are chosen.
        QTest::mousePress(shown.window.get(), Qt::LeftButton, {}, centreOf(from));
        // The press alone has to switch off the list's own flicking, otherwise the list would take
        // the moves that follow as a scroll.
        QVERIFY(!list->property("interactive").toBool());
        dragAlong(shown.window.get(), centreOf(from), centreOf(to));
        QCOMPARE(list->property("contentY").toDouble(), contentY);
        // Both ends count, and the bubbles passed on the way are chosen along with them.
        QCOMPARE(shown.selection()->ids(), ids({34, 35, 36, 37}));
        QVERIFY(item(shown, u"selectionBar"_s)->isVisible());
        QCOMPARE(item(shown, u"selectionTitle"_s)->property("text").toString(), ::tr(u"selected_n"_s, {{u"n"_s, 4}}));

        // On into the top edge zone: each move scrolls 14 towards older messages.
        const QPointF top = list->mapToScene(QPointF(list->width() / 2, 0));
        // Ends 30 pixels below the list's top, inside the 48-pixel zone. The last moves of this
        // path may already scroll, so the loop reads the offset afresh each time.
        dragAlong(shown.window.get(), centreOf(to), QPoint(int(top.x()), int(top.y()) + 30), 20);
        for (int i = 1; i <= 3; ++i) {
            const double before = offsetOf(list);
            // One pixel higher each time, so that every call is a real change of position. A
            // pointer at rest does not scroll.
            QTest::mouseMove(shown.window.get(), QPoint(int(top.x()), int(top.y()) + 30 - i));
            // The offset is read straight after the move, without waiting, so the step has to be
            // applied at once and not animated. Half a pixel is allowed for rounding.
            QVERIFY2(qAbs(offsetOf(list) - before - 14) < 0.5, qPrintable(u"%1 → %2"_s.arg(before).arg(offsetOf(list))));
        }
        // 30 - 3 = 27 is where the last move ended, so the release adds no movement of its own.
        QTest::mouseRelease(shown.window.get(), Qt::LeftButton, {}, QPoint(int(top.x()), int(top.y()) + 27));
        QVERIFY(list->property("interactive").toBool());
        // Now the range runs from the anchor up to where the pointer ended: the way back down
        // is no longer in it.
        QVERIFY(shown.selection()->contains(_sent[33].id));
        QVERIFY(shown.selection()->contains(_sent[34].id));
        // Positions 35 to 37 were chosen on the way down. With the pointer above the anchor, the
        // range turns round and lets them go.
        QVERIFY(!shown.selection()->contains(_sent[35].id));
    }

    void aDragFromAGapSelectsNothing()
    {
        // Three messages leave the top of the list empty.
        const Chat group = _f.asBoris->createGroupSync(u"Few"_s, {_f.alice.id});
        QList<Message> few;
        for (int i = 1; i <= 3; ++i)
            few << _f.asBoris->sendTextSync(group.id, u"few %1"_s.arg(i));
        Shown shown = show(group.id);
        QQuickItem *list = item(shown, u"messageList"_s);
        QQuickItem *last = nullptr;
        QTRY_VERIFY((last = bubble(shown, few[2].id)) != nullptr);
        // 120 pixels below the top of the list is above the three bubbles and outside the edge
        // zone, so the press meets neither.
        const QPoint gap = list->mapToScene(QPointF(list->width() / 2, 120)).toPoint();
        const double contentY = list->property("contentY").toDouble();

        QTest::mousePress(shown.window.get(), Qt::LeftButton, {}, gap);
        // The path ends on a real bubble: a drag is judged by where it was pressed, not by what it
        // reaches later.
        dragAlong(shown.window.get(), gap, centreOf(last));
        // Back up through the top edge zone: still no scroll.
        dragAlong(shown.window.get(), centreOf(last), list->mapToScene(QPointF(list->width() / 2, 5)).toPoint());
        QTest::mouseRelease(shown.window.get(), Qt::LeftButton, {}, list->mapToScene(QPointF(list->width() / 2, 5)).toPoint());
        QVERIFY(!shown.selection()->selecting());
        // An unchanged contentY shows that the edge zone did not scroll, and also that the list
        // did not flick by itself.
        QCOMPARE(list->property("contentY").toDouble(), contentY);
    }

    void keysOfTheSelection()
    {
        Shown shown = show(_chatId);
        QTRY_VERIFY(bubble(shown, _sent[39].id) != nullptr);
        MessageSelection *selection = shown.selection();

        // Ctrl+C copies the texts oldest first and ends the selection.
        selection->toggle(_sent[39].id);
        // Newest first, so the order in the clipboard can come only from the chat.
        selection->toggle(_sent[38].id);
        QTest::keyClick(shown.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"message 39\n\nmessage 40"_s);
        QVERIFY(!selection->selecting());
        QCOMPARE(_f.host.snacks, QStringList{::tr(u"copied"_s)});

        // A click on a bubble while selecting toggles it; Delete in the bar asks, Esc ends it.
        selection->toggle(_sent[39].id);
        QTRY_VERIFY(item(shown, u"selectionBar"_s)->isVisible());
        // The click below toggles just while the bubble knows that selecting is on, so wait for
        // that state to reach it.
        QTRY_VERIFY(bubble(shown, _sent[38].id)->property("selecting").toBool());
        QTest::mouseClick(shown.window.get(), Qt::LeftButton, {}, centreOf(bubble(shown, _sent[38].id)));
        QTRY_COMPARE(selection->count(), 2);
        QVERIFY(bubble(shown, _sent[38].id)->property("selected").toBool());
        QQuickItem *bar = item(shown, u"selectionBar"_s);
        // Delete and Esc are the bar's own keys, so it needs the focus before they are sent.
        bar->forceActiveFocus();
        QTest::keyClick(shown.window.get(), Qt::Key_Delete);
        // Looked up among the view's QObject children, because a popup is not itself an item in
        // the visual tree.
        QObject *dialog = shown.view->findChild<QObject *>(u"deleteMessagesDialog"_s);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The title carries the count of chosen messages, which shows that the dialog was prepared
        // for both of them.
        QCOMPARE(dialog->property("plan").toMap().value(u"title"_s).toString(),
                 ::tr(u"delete_messages_q"_s, {{u"n"_s, 2}}));
        QMetaObject::invokeMethod(dialog, "close");
        // Closing may take some time, and a popup that is still up could take the Esc meant for
        // the bar.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // The dialog had the focus, so the bar is given it again.
        bar->forceActiveFocus();
        QTest::keyClick(shown.window.get(), Qt::Key_Escape);
        QVERIFY(!selection->selecting());
        QTRY_VERIFY(item(shown, u"chatHeader"_s)->isVisible());
    }

    void rightClickMenuReactsWithTheHeart()
    {
        Shown shown = show(_chatId);
        QQuickItem *target = nullptr;
        QTRY_VERIFY((target = bubble(shown, _sent[39].id)) != nullptr);
        QTest::mouseClick(shown.window.get(), Qt::RightButton, {}, centreOf(target));
        QObject *menu = shown.view->findChild<QObject *>(u"messageMenu"_s);
        QVERIFY(menu);
        // Waits for the end of the opening, so the buttons are in their final places when their
        // centres are worked out.
        QTRY_VERIFY(menu->property("opened").toBool());
        QQuickItem *row = item(shown, u"messageMenuReactions"_s);
        QVERIFY(row);
        // The first child holds the buttons. A Repeater is an item too and sits among those it
        // creates, which is why six buttons count as seven.
        QCOMPARE(row->childItems().first()->childItems().size(), 7); // six buttons and the repeater
        QVERIFY(item(shown, u"messageMenu_reply"_s));
        QCOMPARE(item(shown, u"messageMenu_reply"_s)->height(), 48.0);
        QVERIFY(item(shown, u"messageMenu_delete"_s));

        // The heart sign plus the selector that asks for its colour form. Both code points belong
        // to the emoji: the button's name and the stored reaction must match the pair exactly.
        const QString heart = u"\u2764\uFE0F"_s;
        QQuickItem *heartButton = item(shown, u"menuReaction_"_s + heart);
        QVERIFY(heartButton);
        QTest::mouseClick(shown.window.get(), Qt::LeftButton, {}, centreOf(heartButton));
        QTRY_VERIFY(!menu->property("visible").toBool());
        const MessageListModel &model = *shown.state()->messages();
        // The reaction reaches the model later than the click, so the whole lookup is retried,
        // with the row found again from the id.
        QTRY_COMPARE(model.data(model.index(model.rowOf(_sent[39].id)), MessageListModel::MessageRole)
                         .toMap().value(u"reactions"_s).toList().size(), 1);
        const QVariantMap reaction = model.data(model.index(model.rowOf(_sent[39].id)), MessageListModel::MessageRole)
                                         .toMap().value(u"reactions"_s).toList().first().toMap();
        QCOMPARE(reaction.value(u"emoji"_s).toString(), heart);
    }
};

VARNEL_TEST(TestMessageSelectionView)
#include "test_message_selection_view.moc"
