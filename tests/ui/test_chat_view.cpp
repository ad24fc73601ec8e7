// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "chat_view_window.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_list_model.h"
#include "ui/engine_setup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The chat view in a window over a local profile: the list drawn from the newest end, paging
// back without moving what is on screen, the jump button and the jump to a replied message.
class TestChatView : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    QStringList _warnings;
    UserProfile _alice, _boris;
    QString _chatId;
    QList<Message> _sent;

    using Shown = ChatViewWindow;
    Shown show() { return ChatViewWindow::show(_chatId, _warnings, this); }
    static ChatViewState *stateOf(const Shown &shown) { return shown.state(); }
    static QQuickItem *item(QQuickItem *under, const QString &name) { return findInVisualTree(under, name); }
    static QQuickItem *item(const Shown &shown, const QString &name) { return item(shown.view.get(), name); }
    static double offsetOf(QQuickItem *list) { return list->property("offsetFromNewest").toDouble(); }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host.installFor(*_state);
        QCoro::waitFor(_state->enterLocal());
        LocalWorkspace &ws = *_state->local();
        _alice = ws.createProfile(u"Alice"_s, u"alice"_s);
        _boris = ws.createProfile(u"Boris"_s, u"boris"_s);
        LocalDemoRepository asBoris(ws, _boris.id);
        _chatId = asBoris.openDirectSync(_alice.id).id;
        _sent.clear();
        for (int i = 1; i <= 120; ++i) {
            _fixture.clock.advance(400'000);
            _sent << asBoris.sendTextSync(_chatId, u"message %1"_s.arg(i),
                                          i == 120 ? std::optional<QString>(_sent[100].id) : std::nullopt);
        }
        QCoro::waitFor(_state->selectLocalProfile(_alice.id));
        QCOMPARE(_state->repo()->meId(), _alice.id);
        _warnings.clear();
    }

    void cleanup()
    {
        RecordingUiHost::uninstall();
        QCoro::waitFor(_state->wipeLocal());
        _state.reset();
    }

    void startsAtTheNewestAndPagesBackInPlace()
    {
        Shown shown = show();
        QVERIFY2(shown.view, qPrintable(_warnings.join(u'\n')));
        ChatViewState *state = stateOf(shown);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(_state->activeChatId(), _chatId);
        QCOMPARE(item(shown, u"chatTitle"_s)->property("text").toString(), u"Boris"_s);
        QQuickItem *list = item(shown, u"messageList"_s);
        QQuickItem *newest = nullptr;
        QTRY_VERIFY((newest = item(shown, u"bubble_"_s + _sent.last().id)) != nullptr);
        // The newest message sits at the bottom edge.
        QTRY_VERIFY(qAbs(newest->mapToItem(list, QPointF(0, newest->height())).y() - list->height()) < 12);
        QCOMPARE(offsetOf(list), 0.0);

        // To the far end: the window grows and the rows on screen stay where they are.
        QCOMPARE(state->messageCount(), 50);
        const QString anchorId = state->messages()->idAt(49);
        list->setProperty("contentY", list->property("originY").toDouble() - list->property("topMargin").toDouble());
        QQuickItem *anchor = nullptr;
        QTRY_VERIFY((anchor = item(shown, u"bubble_"_s + anchorId)) != nullptr);
        QTRY_COMPARE(state->messageCount(), 100);
        QCoreApplication::processEvents();
        const double before = anchor->mapToItem(list, QPointF()).y();
        QCOMPARE(state->messages()->rowCount(), 100);
        QCOMPARE(anchor->mapToItem(list, QPointF()).y(), before);

        // Far from the newest: the jump button comes, and takes the list back.
        QQuickItem *jump = item(shown, u"jumpToNewest"_s);
        QTRY_VERIFY(offsetOf(list) > 600);
        QTRY_COMPARE(jump->scale(), 1.0);
        QMetaObject::invokeMethod(jump, "clicked");
        QTRY_COMPARE(offsetOf(list), 0.0);
        QTRY_COMPARE(jump->scale(), 0.0);
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    // The rows on screen stay the same objects while an older page joins: a page that joined
    // inside the list's own scroll notification made it build every row it showed again.
    void aPageJoinsWithoutRebuildingTheRowsOnScreen()
    {
        Shown shown = show();
        QVERIFY2(shown.view, qPrintable(_warnings.join(u'\n')));
        ChatViewState *state = stateOf(shown);
        QTRY_VERIFY(!state->loading());
        QQuickItem *list = item(shown, u"messageList"_s);
        QTRY_VERIFY(item(shown, u"bubble_"_s + _sent.last().id) != nullptr);
        QCOMPARE(state->messageCount(), 50);

        // Just short of where the next page is asked for, then into it.
        const auto scrollTo = [list](double offset) {
            list->setProperty("contentY", list->property("newestY").toDouble() - offset);
        };
        const auto extent = [list] { return list->property("maxExtent").toDouble(); };
        for (int settle = 0; settle < 3; ++settle) {
            scrollTo(extent() - 450);
            QTest::qWait(20);
        }
        QCOMPARE(state->messageCount(), 50);
        QList<QPointer<QQuickItem>> onScreen;
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *row : content->childItems()) {
            const double top = row->mapToItem(list, QPointF()).y();
            if (row->objectName() == u"messageRow"_s && top >= 0 && top + row->height() <= list->height() / 2)
                onScreen << row;
        }
        QVERIFY(onScreen.size() >= 3);
        scrollTo(extent() - 250);
        QTRY_COMPARE(state->messageCount(), 100);
        QTest::qWait(50);
        for (const QPointer<QQuickItem> &row : onScreen)
            QVERIFY(row);
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    void aReplyQuoteJumpsToItsMessage()
    {
        Shown shown = show();
        ChatViewState *state = stateOf(shown);
        QTRY_VERIFY(!state->loading());
        QQuickItem *list = item(shown, u"messageList"_s);
        // The target is built once the list has been there.
        const int row = state->messages()->rowOf(_sent[100].id);
        QVERIFY(row > 0);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
        QTRY_VERIFY(item(shown, u"bubble_"_s + _sent[100].id) != nullptr);
        list->setProperty("contentY", list->property("newestY"));
        QTRY_VERIFY(item(shown, u"bubble_"_s + _sent.last().id) != nullptr);
        state->jumpTo(_sent[100].id);
        QCOMPARE(state->highlightId(), _sent[100].id);
        QQuickItem *target = item(shown, u"bubble_"_s + _sent[100].id);
        QVERIFY(target);
        QTRY_VERIFY(target->property("highlighted").toBool());
        // Centred in the list.
        QTRY_VERIFY(qAbs(target->mapToItem(list, QPointF(0, target->height() / 2)).y() - list->height() / 2) < 4);
        QVERIFY(_host.snacks.isEmpty());
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }
};

VARNEL_TEST(TestChatView)
#include "test_chat_view.moc"
