// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"
#include "visual_tree.h"

#include "i18n.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/composer_state.h"
#include "ui/engine_setup.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

// The composer on screen, in the chat view of a group, with the real field: the keys against a
// window shortcut, the mention list, the edit of the last message, the field's growth, and the
// emoji panel.
class TestComposerView : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    // Collects what the QML engine warns about and why a component could not be created. Tests
    // print it when the view is missing, and enterAndShiftEnter() also requires it to be empty.
    QStringList _warnings;
    UserProfile _alice, _boris;
    QString _chatId;
    Message _mine;

    struct Shown
    {
        // Members are destroyed in reverse order, so the root item goes first, then the window it
        // is shown in, and the engine last. An item must not outlive the engine that made it, so
        // keep the engine on top.
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QQuickWindow> window;
        std::unique_ptr<QQuickItem> root;
    };

    std::unique_ptr<QQmlEngine> engine()
    {
        auto made = std::make_unique<QQmlEngine>();
        setUpEngine(*made);
        connect(made.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                _warnings << e.toString();
        });
        return made;
    }

    // Creates the item from QML text and puts it in a window of its own. If the creation fails,
    // the result has no root and no window, and the reason is in _warnings; callers must check
    // root before using anything else.
    Shown showIn(const QByteArray &qml, const QVariantMap &properties, QSize size)
    {
        Shown shown;
        shown.engine = engine();
        QQmlComponent component(shown.engine.get());
        component.setData(qml, QUrl(u"qrc:/test/ComposerViewTest.qml"_s));
        // The properties are given at creation because a required property, such as chatId in
        // show(), cannot be set afterwards: creation would already have failed.
        shown.root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!shown.root) {
            _warnings << component.errorString();
            return shown;
        }
        shown.window = std::make_unique<QQuickWindow>();
        shown.window->resize(size);
        // This makes the window the visual parent only. The unique_ptr still owns the item, and
        // its size has to be set by hand because nothing above it lays it out.
        shown.root->setParentItem(shown.window->contentItem());
        shown.root->setSize(size);
        shown.window->show();
        // Active focus needs an active window, and show() waits for the field to have it.
        shown.window->requestActivate();
        return shown;
    }

    // The chat view under a window-wide Esc shortcut that counts what reaches it.
    Shown show()
    {
        Shown shown = showIn("import QtQuick\nimport Varnel.Ui\n"
                             "Item {\n"
                             "  required property string chatId\n"
                             "  property int escapes: 0\n"
                             "  Shortcut { sequence: \"Esc\"; context: Qt.WindowShortcut; onActivated: escapes++ }\n"
                             "  ChatView { objectName: \"view\"; anchors.fill: parent; chatId: parent.chatId }\n"
                             "}",
                             {{u"chatId"_s, _chatId}}, QSize(480, 800));
        // On failure QTRY_VERIFY returns from the function around it without a value, which would
        // not compile in one that returns Shown. Inside a lambda it only leaves the lambda: the
        // test is marked as failed and show() still returns. The wait for focus matters because
        // key events go to the focused item.
        if (shown.root) {
            [&] { QTRY_VERIFY(!view(shown)->loading()); }();
            [&] { QTRY_VERIFY(field(shown)->hasActiveFocus()); }();
        }
        return shown;
    }

    // The name is matched against items below the given one, and the result is null when there is
    // none. The helpers that follow use the result at once, so their item must exist already.
    static QQuickItem *item(QQuickItem *under, const QString &name) { return findInVisualTree(under, name); }
    static QQuickItem *item(const Shown &shown, const QString &name) { return item(shown.root.get(), name); }
    static ChatViewState *view(const Shown &shown)
    {
        return item(shown, u"view"_s)->property("viewState").value<ChatViewState *>();
    }
    static ComposerState *composer(const Shown &shown)
    {
        return item(shown, u"composer"_s)->property("composerState").value<ComposerState *>();
    }
    static QQuickItem *field(const Shown &shown) { return item(shown, u"composerField"_s); }
    static QString fieldText(const Shown &shown) { return field(shown)->property("text").toString(); }
    // Clicks the middle of the item where it is at that moment, so an item that is still moving or
    // hidden has to be waited for first.
    static void click(const Shown &shown, QQuickItem *target)
    {
        QTest::mouseClick(shown.window.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // The events are built by hand because QTest::keyClick() has no way to mark a key as
    // auto-repeated. They are delivered before the call returns, so a test can compare the field's
    // text right after it.
    static void key(const Shown &shown, int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
    {
        const QString text = key == Qt::Key_Return ? u"\r"_s : QString();
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(shown.window.get(), &press);
        QCoreApplication::sendEvent(shown.window.get(), &release);
    }
    // Key by key, as typed: ASCII key codes are the upper-case letters.
    static void typeText(const Shown &shown, const QString &text)
    {
        // For "h" the code is that of "H", which equals Qt::Key_H, while the event's text stays
        // "h", and the text is what the field inserts. "@", "!" and the space have no upper case
        // and keep their code.
        for (QChar c : text) {
            const int code = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(shown.window.get(), &press);
            QCoreApplication::sendEvent(shown.window.get(), &release);
        }
    }
    // Asks the repository of the selected profile, for at most 50 messages; the newest is last.
    QList<Message> messages() { return QCoro::waitFor(_state->repo()->loadMessages(_chatId, 50, std::nullopt)); }
    // Waits until the setting is stored, so a view shown afterwards starts with it.
    void setEnterToSend(bool on)
    {
        QCoro::waitFor(_state->updateSettings([on](Settings &s) { s.enterToSend = on; }));
    }

private Q_SLOTS:
    // The order matters: local() is used only after enterLocal(), and the profiles must exist
    // before one can be selected. The last message is Boris's, so Up has to look past it to find
    // Alice's.
    void init()
    {
        _state = _fixture.start();
        _host.installFor(*_state);
        QCoro::waitFor(_state->enterLocal());
        LocalWorkspace &ws = *_state->local();
        _alice = ws.createProfile(u"Alice"_s, u"alice"_s);
        _boris = ws.createProfile(u"Boris"_s, u"boris"_s);
        const UserProfile vika = ws.createProfile(u"Vika"_s, u"vika"_s);
        // These repositories only fill the workspace and go away with init(). The view works
        // through the state's own repository, which is Alice's once her profile is selected.
        LocalDemoRepository asAlice(ws, _alice.id);
        LocalDemoRepository asBoris(ws, _boris.id);
        _chatId = asAlice.createGroupSync(u"Team"_s, {_boris.id, vika.id}).id;
        _fixture.clock.advance(1000);
        _mine = asAlice.sendTextSync(_chatId, u"my last words"_s);
        _fixture.clock.advance(1000);
        asBoris.sendTextSync(_chatId, u"from boris"_s);
        QCoro::waitFor(_state->selectLocalProfile(_alice.id));
        setEnterToSend(true);
        // Cleared last, so that only warnings from the test itself are counted.
        _warnings.clear();
    }

    void cleanup()
    {
        // The host was installed for this state, so it is removed while the state still exists.
        // The wipe needs the state too, which is why the reset comes last.
        RecordingUiHost::uninstall();
        QCoro::waitFor(_state->wipeLocal());
        _state.reset();
    }

    void enterAndShiftEnter_data()
    {
        QTest::addColumn<bool>("enterToSend");
        QTest::newRow("enter to send") << true;
        QTest::newRow("enter breaks lines") << false;
    }
    // The two rows swap the roles of Enter and Shift+Enter. The first press must break the line in
    // both; the second sends with the option on and adds another break with it off.
    void enterAndShiftEnter()
    {
        QFETCH(bool, enterToSend);
        setEnterToSend(enterToSend);
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        const int before = int(messages().size());
        typeText(shown, u"hello"_s);
        QCOMPARE(fieldText(shown), u"hello"_s);
        QTRY_VERIFY(item(shown, u"sendButton"_s)->isVisible());
        key(shown, Qt::Key_Return, enterToSend ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(fieldText(shown), u"hello\n"_s);
        typeText(shown, u"there"_s);
        key(shown, Qt::Key_Return, enterToSend ? Qt::NoModifier : Qt::ShiftModifier);
        if (enterToSend) {
            QTRY_COMPARE(messages().size(), before + 1);
            QCOMPARE(messages().last().text, u"hello\nthere"_s);
            QCOMPARE(fieldText(shown), QString());
            // A held Enter: its repeats reach the field as line breaks.
            key(shown, Qt::Key_Return, {}, true);
            // The field is empty after the send, so the single line break can only come from the
            // repeated key. It must not be swallowed as an Enter on an empty field would be.
            QCOMPARE(fieldText(shown), u"\n"_s);
        } else {
            QCOMPARE(fieldText(shown), u"hello\nthere\n"_s);
            // Neither key may have sent anything with the option off; the button is what sends
            // here.
            QCOMPARE(int(messages().size()), before);
            click(shown, item(shown, u"sendButton"_s));
            QTRY_COMPARE(messages().size(), before + 1);
            // The store trims the last line break.
            QCOMPARE(messages().last().text.value_or(QString()), u"hello\nthere"_s);
        }
        // Holds for the row that clicked the button as well: sending by mouse must leave the focus
        // in the field.
        QVERIFY(field(shown)->hasActiveFocus());
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    // The composer's paste instead of the field's own: the text comes in once, at the caret.
    void pasteGoesThroughTheComposer_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
    }
    void pasteGoesThroughTheComposer()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        QGuiApplication::clipboard()->setText(u"copied "_s);
        typeText(shown, u"ab"_s);
        field(shown)->setProperty("cursorPosition", 1);
        key(shown, keyCode, Qt::KeyboardModifiers(modifiers));
        // The caret is between "a" and "b", so the seven characters of "copied " go in at 1 and
        // the caret moves to 8. If the field also pasted on its own, the word would be there
        // twice.
        QTRY_COMPARE(fieldText(shown), u"acopied b"_s);
        QCOMPARE(field(shown)->property("cursorPosition").toInt(), 8);
        // The composer keeps its own copy of the text, which must match the field after the paste.
        QCOMPARE(composer(shown)->text(), u"acopied b"_s);
    }

    void sendButtonOnlyForText()
    {
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        QQuickItem *send = item(shown, u"sendButton"_s);
        QQuickItem *record = item(shown, u"recordButton"_s);
        QVERIFY(!send->isVisible());
        QVERIFY(record->isVisible());
        // Spaces keep the record button's place.
        typeText(shown, u"  "_s);
        // The buttons change places with an animation, so scale and visibility are waited for. Two
        // spaces must leave the record button at full size; the first letter brings in the send
        // button.
        QTRY_COMPARE(record->scale(), 1.0);
        QVERIFY(!send->isVisible());
        typeText(shown, u"a"_s);
        QTRY_COMPARE(send->scale(), 1.0);
        QTRY_VERIFY(!record->isVisible());
    }

    void escLeavesReplyThenEditBeforeTheScreen()
    {
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        const QString borisMessage = messages().last().id;
        // startReply() is called by name through the object the view hands to QML, so a wrong name
        // would not be caught when compiling. The wait for the strip is what shows that the call
        // worked.
        QMetaObject::invokeMethod(item(shown, u"view"_s)->property("composer").value<QObject *>(), "startReply",
                                  Q_ARG(QString, borisMessage));
        QTRY_VERIFY(item(shown, u"composerStrip"_s)->isVisible());
        QCOMPARE(item(shown, u"stripTitle"_s)->property("text").toString(), u"Boris"_s);
        key(shown, Qt::Key_Escape);
        QVERIFY(!composer(shown)->replying());
        // The shortcut covers the whole window and would count this Esc if the composer had not
        // taken it first.
        QCOMPARE(shown.root->property("escapes").toInt(), 0);

        key(shown, Qt::Key_Up);
        QVERIFY(composer(shown)->editing());
        key(shown, Qt::Key_Escape);
        QVERIFY(!composer(shown)->editing());
        QCOMPARE(fieldText(shown), QString());
        QCOMPARE(shown.root->property("escapes").toInt(), 0);
        QTRY_VERIFY(!item(shown, u"composerStrip"_s)->isVisible());

        // Nothing left to leave: the screen's shortcut has it.
        key(shown, Qt::Key_Escape);
        // This also gives the zeros above their meaning: the shortcut does work, and the earlier
        // presses were kept from it.
        QCOMPARE(shown.root->property("escapes").toInt(), 1);
    }

    void tabAndEnterInsertAMention_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void tabAndEnterInsertAMention()
    {
        QFETCH(int, keyCode);
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        typeText(shown, u"hi @bo"_s);
        QQuickItem *list = item(shown, u"mentionList"_s);
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->height() <= 260);
        key(shown, keyCode);
        // "@bo" from 3 to 6 becomes "@boris ", seven characters, so the caret ends at 10. The
        // space after the name is part of what is inserted.
        QCOMPARE(fieldText(shown), u"hi @boris "_s);
        QCOMPARE(field(shown)->property("cursorPosition").toInt(), 10);
        // Tab would normally move the focus to another item; here it has to stay in the field.
        QVERIFY(field(shown)->hasActiveFocus());
        QTRY_VERIFY(!list->isVisible());
        // The two messages are those from init(), so Enter picked the suggestion and did not send,
        // although enter-to-send is on.
        QCOMPARE(int(messages().size()), 2);
    }

    void arrowUpEditsTheLastOwnMessage()
    {
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        QQuickItem *send = item(shown, u"sendButton"_s);
        key(shown, Qt::Key_Up);
        QCOMPARE(fieldText(shown), u"my last words"_s);
        QTRY_VERIFY(send->isVisible());
        // The same button sends and confirms an edit, and its icon tells which. It is recognised
        // by a part of the icon's path and must be back to the send icon once the edit is done.
        QVERIFY(QQmlProperty::read(send, u"icon.source"_s).toString().contains(u"/check/"_s));
        QCOMPARE(item(shown, u"stripTitle"_s)->property("text").toString(), ::tr(u"editing"_s));
        // The "!" lands at the end, so starting the edit must also have put the caret after the
        // loaded text.
        typeText(shown, u"!"_s);
        key(shown, Qt::Key_Return);
        QTRY_COMPARE(QCoro::waitFor(_state->repo()->getMessage(_mine.id))->text, u"my last words!"_s);
        QTRY_VERIFY(QQmlProperty::read(send, u"icon.source"_s).toString().contains(u"/send/"_s));
    }

    void fieldGrowsToSixLinesThenScrolls()
    {
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        QQuickItem *scroll = item(shown, u"composerScroll"_s);
        // Sizes are settled when the window is polished, so every height is read after such a
        // pass; read earlier, it could still be that of the line before.
        QVERIFY(QQuickTest::qWaitForPolish(shown.window.get()));
        QList<double> heights{scroll->height()};
        // Each round adds one line, so heights[i] belongs to line i + 1. Shift+Enter is used
        // because Enter alone would send.
        for (int line = 2; line <= 8; ++line) {
            key(shown, Qt::Key_Return, Qt::ShiftModifier);
            typeText(shown, u"x"_s);
            QVERIFY(QQuickTest::qWaitForPolish(shown.window.get()));
            heights << scroll->height();
        }
        // Lines one to six grow the field; seven and eight scroll inside it.
        for (int i = 1; i < 6; ++i)
            QVERIFY2(heights[i] > heights[i - 1], qPrintable(u"line %1"_s.arg(i + 1)));
        // Entries 6 and 7 are lines seven and eight, and both must have exactly the height of line
        // six.
        QCOMPARE(heights[6], heights[5]);
        QCOMPARE(heights[7], heights[5]);
    }

    void emojiButtonTogglesThePanel()
    {
        Shown shown = show();
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        QQuickItem *panel = item(shown, u"emojiPanel"_s);
        QVERIFY(!panel->isVisible());
        click(shown, item(shown, u"emojiButton"_s));
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(!field(shown)->hasActiveFocus());
        QCOMPARE(panel->height(), 290.0);
        QQuickItem *cell = nullptr;
        // Cells are created some time after the panel appears, so the search is repeated until one
        // is found. The inner parentheses keep the assignment and the comparison together as one
        // expression.
        QTRY_VERIFY((cell = item(panel, u"emojiCell"_s)) != nullptr);
        click(shown, cell);
        QCOMPARE(fieldText(shown), u"😀"_s);
        QVERIFY(panel->isVisible());
        // A click into the field closes it.
        click(shown, field(shown));
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(field(shown)->hasActiveFocus());
        // And back closes it before anything else.
        click(shown, item(shown, u"emojiButton"_s));
        QTRY_VERIFY(panel->isVisible());
        // close() on the view is the way back. With the panel open it may close just the panel, so
        // the view itself must still be visible.
        QMetaObject::invokeMethod(item(shown, u"view"_s), "close");
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(item(shown, u"view"_s)->isVisible());
    }

    // The two widths sit on either side of the step from seven to eight columns. With 12 taken off
    // the width, the cells are 308 / 7 = 44 wide at 320 and 309 / 8 = 38.625 at 321.
    void emojiPanelColumnsAndCategories_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("320") << 320 << 7;
        QTest::newRow("321") << 321 << 8;
    }
    void emojiPanelColumnsAndCategories()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // The panel is shown alone, without a chat. The item around it records the chosen emoji
        // and passes on the theme's primary colour, so the test can compare with the colour in use
        // and not with a fixed one.
        Shown shown = showIn("import QtQuick\nimport Varnel.Ui\n"
                             "Item { property string chosen; readonly property color primary: Theme.primary\n"
                             "  EmojiPanel { width: parent.width; onSelected: e => parent.chosen = e } }",
                             {}, QSize(width, 290));
        QVERIFY2(shown.root, qPrintable(_warnings.join(u'\n')));
        QQuickItem *panel = item(shown, u"emojiPanel"_s);
        QQuickItem *grid = item(shown, u"emojiGrid"_s);
        QCOMPARE(panel->property("columns").toInt(), columns);
        QCOMPARE(grid->property("cellWidth").toDouble(), (width - 12.0) / columns);
        QCOMPARE(grid->property("cellHeight").toDouble(), grid->property("cellWidth").toDouble());
        QTRY_COMPARE(grid->property("count").toInt(), 110);
        // Category four: animals, its button in the primary colour.
        QQuickItem *animals = item(shown, u"emojiCategory3"_s);
        click(shown, animals);
        // The count changes from 110 to 121, which shows that the grid has switched. Waiting for
        // it also keeps the search below from finding a cell of the first category.
        QTRY_COMPARE(grid->property("count").toInt(), 121);
        const QColor primary = shown.root->property("primary").value<QColor>();
        QCOMPARE(animals->property("iconColour").value<QColor>(), primary);
        // One category is marked at a time, so the first button must have lost the primary colour.
        QVERIFY(item(shown, u"emojiCategory0"_s)->property("iconColour").value<QColor>() != primary);
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = item(grid, u"emojiCell"_s)) != nullptr);
        QCOMPARE(first->property("modelData").toString(), u"🐶"_s);
        click(shown, first);
        QCOMPARE(shown.root->property("chosen").toString(), u"🐶"_s);
    }
};

VARNEL_TEST(TestComposerView)
#include "test_composer_view.moc"
