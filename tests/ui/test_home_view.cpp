// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_input.h"
#include "local_chats_fixture.h"
#include "test_registry.h"
#include "visual_tree.h"

#include "ui/engine_setup.h"
#include "ui/home/home_chat_list_model.h"
#include "ui/home/home_state.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The home screen as a user sees it, over Alice's local profile: the layouts, the divider, the
// rail, the row menu, the keys, the in-app notice and the drop overlay.
class TestHomeView : public QObject
{
    Q_OBJECT

    LocalChatsFixture _chats;
    // Set again by init() for every test. The ids are also the tail of the object names looked up
    // below, such as homeChat_ or railChat_ plus the id.
    QString _direct, _group;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Owned by the test: setParentItem() gives it a place in the window's scene but no QObject
    // parent, so cleanup() has to delete it.
    QQuickItem *_screen = nullptr;
    // Collected from the engine while a test runs and checked in cleanup(), so a QML warning fails
    // a test whose own checks all passed.
    QStringList _warnings;
    // Whether a layout was built while the screen had no width yet.
    bool _layoutBeforeWidth = false;

    // Needs a screen built by show(); before that _screen is null.
    HomeState *home() const { return _screen->property("homeState").value<HomeState *>(); }
    // Searches the live tree on each call, which matters because a change of layout or a reloaded
    // list can replace items. Null when there is no such item.
    QQuickItem *item(const QString &name) const { return findInVisualTree(_window->contentItem(), name); }
    // isVisible() already takes hidden ancestors into account, but opacity() is the item's own
    // value. The second check makes an item that has faded out completely count as gone.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->opacity() > 0;
    }

    // The screen in a window of that width, with its first list loaded.
    bool show(int width, int height = 800)
    {
        _engine = std::make_unique<QQmlEngine>();
        setUpEngine(*_engine);
        // Connected before the component is created, so that warnings raised while the screen is
        // being built are caught too.
        connect(_engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &e : errors)
                _warnings << e.toString();
        });
        QQmlComponent component(_engine.get());
        component.setData("import Varnel.Ui\nHomeScreen {}", QUrl(u"qrc:/test/HomeViewTest.qml"_s));
        _screen = qobject_cast<QQuickItem *>(component.create());
        // A QML error shows up here as a null item. The error text is printed because the caller
        // only sees false.
        if (!_screen) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        // Looked up before the screen gets a parent and a size, the only moment at which a layout
        // built too early can be told from the right one.
        _layoutBeforeWidth = findInVisualTree(_screen, u"homePhone"_s) || findInVisualTree(_screen, u"homeWide"_s);
        _window = std::make_unique<QQuickWindow>();
        _window->resize(width, height);
        _screen->setParentItem(_window->contentItem());
        // Nothing ties the screen to the window's size in this setup, so it is set by hand here
        // and again in resize().
        _screen->setSize(QSizeF(width, height));
        _window->show();
        _window->requestActivate();
        // Mouse and key events are sent to the window, and grabbing its picture needs it too, so
        // go on only once it is exposed.
        if (!QTest::qWaitForWindowExposed(_window.get()))
            return false;
        // Gives the screen the keyboard focus, so that key presses in the tests reach its
        // shortcuts.
        _screen->forceActiveFocus();
        return QTest::qWaitFor([this] { return !home()->loading(); });
    }
    void resize(int width)
    {
        _window->resize(width, _window->height());
        _screen->setWidth(width);
    }
    // Reads the settings rather than the pane, so a test can tell what was kept from what is
    // drawn.
    double storedWidth() const { return _chats.state->settings().sidebarWidth; }
    // Waits for the update to finish, so a show() that follows already starts from the new width.
    void storeWidth(double width)
    {
        QCoro::waitFor(_chats.state->updateSettings([width](Settings &s) { s.sidebarWidth = width; }));
    }

    // A left-button drag of the divider's centre to the window's x, in small steps.
    void dragDividerTo(double x)
    {
        QQuickItem *divider = item(u"homeDivider"_s);
        QVERIFY(divider);
        // Taken once, before the press, because the divider moves along with the drag. The pointer
        // starts at the divider's centre and not at the pane's edge, which is why a drag from a
        // pane of 150 to x = 400 counts 246 and not 250.
        const QPointF from = divider->mapToScene(QPointF(divider->width() / 2, divider->height() / 2));
        QTest::mousePress(_window.get(), Qt::LeftButton, {}, from.toPoint());
        const int steps = 12;
        // Interpolates from the start point, so rounding to whole pixels does not add up, and the
        // last step (i = steps) lands exactly on x.
        for (int i = 1; i <= steps; ++i) {
            const QPointF at(from.x() + (x - from.x()) * i / steps, from.y());
            QTest::mouseMove(_window.get(), at.toPoint());
        }
        QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, QPointF(x, from.y()).toPoint());
    }

private Q_SLOTS:
    void init()
    {
        _warnings.clear();
        _chats.start();
        _direct = _chats.direct().id;
        _group = _chats.group().id;
        // Boris's two messages stay unread for Alice. The rail's badge expects that 2, and the row
        // menu offers its read entry because of them.
        _chats.send(*_chats.asBoris, _direct, {u"Hello Alice"_s, u"Are you there?"_s});
        _chats.send(*_chats.asVika, _group, {u"Team lunch at noon"_s});
        QCoro::waitFor(_chats.state->selectLocalProfile(_chats.alice.id));
        // The fixture's settings outlive a test: each begins at the default width.
        storeWidth(340);
    }
    // The order matters: the screen goes first, while its window, engine and the fixture's state
    // still exist, and the fixture stops last. The warnings are checked at the very end, so a
    // failure there skips no teardown and warnings raised while the screen is destroyed count as
    // well. If show() was not called, the pointers are null and the deletes do nothing.
    void cleanup()
    {
        delete _screen;
        _screen = nullptr;
        _window.reset();
        _engine.reset();
        _chats.stop();
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    void layoutFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("layout");
        // 759 and 760 are the two sides of the threshold, so an off-by-one in the comparison fails
        // one of these rows.
        QTest::newRow("phone just below") << 759 << u"homePhone"_s;
        QTest::newRow("wide from 760") << 760 << u"homeWide"_s;
        QTest::newRow("wide") << 1280 << u"homeWide"_s;
    }
    void layoutFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, layout);
        QVERIFY(show(width));
        // Built once, for the width it is shown at: not the phone layout first at width 0.
        QVERIFY(!_layoutBeforeWidth);
        QTRY_VERIFY(shown(layout));
        const QString other = layout == u"homePhone"_s ? u"homeWide"_s : u"homePhone"_s;
        // Checked without waiting: once one layout is shown, the other must not be there beside
        // it.
        QVERIFY(!shown(other));
        // Both list the chats, and the other layout takes over when the window crosses 760.
        QTRY_VERIFY(shown(u"homeChat_"_s + _direct));
        // Crosses the threshold from either side: 759 grows to 800, while 760 and 1280 shrink to
        // 700.
        resize(width < 760 ? 800 : 700);
        QTRY_VERIFY(shown(other));
        QTRY_VERIFY(shown(u"homeChat_"_s + _direct));
    }

    void paneWidthIsClampedToTheWindow()
    {
        storeWidth(560);
        QVERIFY(show(800));
        // 800 - 360 = 440: the stored 560 gives way to the room the window has to keep for the
        // chat. As the stored width is no rail width, the list is still shown in full.
        QTRY_COMPARE(item(u"homePane"_s)->width(), 440.0);
        QVERIFY(shown(u"homeListPane"_s));
    }

    void dividerDragSnapsAndStores_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("releaseAt");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("rail");
        // The result is below 220 on release, so the pane snaps to 76.
        QTest::newRow("released narrow: the rail") << 340.0 << 150.0 << 76.0 << true;
        // About 230 is too wide for the rail and too narrow for the list, so it snaps up to 260.
        QTest::newRow("released just past the rail: the narrowest list") << 340.0 << 230.0 << 260.0 << false;
        // In a window of 1280 the pane could be 920 wide by the window's rule alone, so it is the
        // fixed limit of 560 that stops this drag.
        QTest::newRow("the drag stops at 560") << 340.0 << 900.0 << 560.0 << false;
        // The rail of a stored 150 is drawn 150 wide, but the drag counts from 76: 76 + 246.
        QTest::newRow("from the rail the drag starts at 76") << 150.0 << 400.0 << 322.0 << false;
    }
    void dividerDragSnapsAndStores()
    {
        QFETCH(double, stored);
        QFETCH(double, releaseAt);
        QFETCH(double, expected);
        QFETCH(bool, rail);
        // Stored before show(), so the screen opens at the width from which the drag has to start.
        storeWidth(stored);
        QVERIFY(show(1280));
        dragDividerTo(releaseAt);
        // Within the rounding of the pointer's pixels.
        QTRY_VERIFY2(qAbs(storedWidth() - expected) <= 1.5, qPrintable(QString::number(storedWidth())));
        // Compared with the stored width and not with the expected one, since both carry the same
        // pixel rounding from the drag.
        QTRY_COMPARE(item(u"homePane"_s)->width(), storedWidth());
        QTRY_COMPARE(shown(u"homeRail"_s), rail);
        QCOMPARE(shown(u"homeListPane"_s), !rail);
    }

    void railShowsEveryChatWithItsUnreadCount()
    {
        storeWidth(76);
        QVERIFY(show(1000));
        QTRY_VERIFY(shown(u"homeRail"_s));
        QTRY_VERIFY(shown(u"railChat_"_s + _direct));
        QVERIFY(shown(u"railChat_"_s + _group));
        QQuickItem *direct = item(u"railChat_"_s + _direct);
        // The two messages Boris sent in init().
        QCOMPARE(findInVisualTree(direct, u"railBadgeText"_s)->property("text").toString(), u"2"_s);
        // A tap opens the chat beside the rail.
        clickItem(_window.get(), direct);
        QTRY_COMPARE(home()->selectedId(), _direct);
        QTRY_VERIFY(shown(u"chatView"_s));
        QVERIFY(!shown(u"homeEmptyPane"_s));
    }

    void rowMenuOffersWhatTheChatAllows_data()
    {
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("with unread messages")
            << true << QStringList{u"rowMenu_pin"_s, u"rowMenu_archive"_s, u"rowMenu_mute"_s, u"rowMenu_read"_s};
        QTest::newRow("all read") << false << QStringList{u"rowMenu_pin"_s, u"rowMenu_archive"_s, u"rowMenu_mute"_s};
    }
    void rowMenuOffersWhatTheChatAllows()
    {
        QFETCH(bool, unread);
        QFETCH(QStringList, entries);
        // Done before the screen exists, so the first list it loads already has no unread
        // messages.
        if (!unread)
            QCoro::waitFor(_chats.asAlice->markRead(_direct));
        QVERIFY(show(1000));
        QTRY_VERIFY(shown(u"homeChat_"_s + _direct));
        clickItem(_window.get(), item(u"homeChat_"_s + _direct));
        QTRY_COMPARE(home()->selectedId(), _direct);
        // Looked up again after the click, as selecting the chat may have changed the list.
        QQuickItem *row = item(u"homeChat_"_s + _direct);
        // The point is given in the row's own coordinates and mapped to the window, so it hits the
        // row wherever the list places it.
        QTest::mouseClick(_window.get(), Qt::RightButton, {}, row->mapToScene(QPointF(100, 30)).toPoint());
        QTRY_VERIFY(shown(u"rowMenu_pin"_s));
        // Goes through all four names and not just the expected ones, so an entry that should be
        // absent fails the test too. The wait for the pin entry above ensures that the menu is
        // open.
        for (const QString &name : {u"rowMenu_pin"_s, u"rowMenu_archive"_s, u"rowMenu_mute"_s, u"rowMenu_read"_s})
            QCOMPARE(shown(name), entries.contains(name));
        // Pinning reaches the repository, and the row shows the pin once the list reloads.
        clickItem(_window.get(), item(u"rowMenu_pin"_s));
        // Asks the repository anew on each try, so this passes only once the pin is really stored,
        // whatever the row shows.
        QTRY_VERIFY(QCoro::waitFor(_chats.asAlice->getChat(_direct))->pinned);
        QTRY_VERIFY(!shown(u"rowMenu_pin"_s));
        if (!unread)
            QTRY_VERIFY(findInVisualTree(item(u"homeChat_"_s + _direct), u"pinMark"_s)->isVisible());
    }

    void shortcutsOfTheWideLayout()
    {
        QVERIFY(show(1000));
        QTRY_VERIFY(shown(u"homeChat_"_s + _direct));
        HomeState *state = home();
        // The spies are set up before the first key press, so the counts below cover everything
        // the shortcuts emit.
        QSignalSpy newChat(state, &HomeState::newChatRequested);
        QSignalSpy search(state, &HomeState::searchScreenRequested);
        QSignalSpy settings(state, &HomeState::settingsRequested);

        // Ctrl+K: search mode with the keyboard in the field; the field lets Ctrl+N through.
        QTest::keyClick(_window.get(), Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(state->searching());
        QTRY_VERIFY(item(u"homeSearchField"_s)->hasActiveFocus());
        QTest::keyClick(_window.get(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(newChat.count(), 1);
        // The new-chat dialog it opened takes the keys until Esc closes it.
        QTRY_VERIFY(shown(u"newChatField"_s));
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(u"newChatField"_s));
        // That Esc closed the dialog only; the search beneath it is still on.
        QVERIFY(state->searching());
        // Puts the focus back into the field, so the next shortcuts are also tried while a text
        // field has the keyboard.
        item(u"homeSearchField"_s)->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(search.count(), 1);
        // Nothing was typed into the field, so the request carries an empty query.
        QCOMPARE(search.first().first().toString(), QString());
        QTest::keyClick(_window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(settings.count(), 1);

        // Esc: the search ends first, even with a chat open; then the chat closes; then nothing.
        state->open(_direct);
        QTRY_VERIFY(shown(u"chatView"_s));
        item(u"homeSearchField"_s)->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!state->searching());
        // One Esc does one thing: it ended the search and left the chat open.
        QCOMPARE(state->selectedId(), _direct);
        // Takes the focus away from the field, so the next Esc goes to the screen.
        _screen->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_COMPARE(state->selectedId(), QString());
        QTRY_VERIFY(shown(u"homeEmptyPane"_s));
        // With no search and no chat left, a further Esc must change nothing.
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QCOMPARE(state->selectedId(), QString());
    }

    void infoPanelNeedsRoom()
    {
        // One pixel short of the 1180 the info panel needs.
        QVERIFY(show(1179));
        QTRY_VERIFY(shown(u"homeChat_"_s + _direct));
        home()->open(_direct);
        QTRY_VERIFY(shown(u"chatView"_s));
        _screen->forceActiveFocus();
        QTest::keyClick(_window.get(), Qt::Key_I, Qt::ControlModifier);
        // The wish to see the panel is remembered even though there is no room for it. That is why
        // the resize below reveals it without another key press.
        QTRY_VERIFY(home()->showInfo());
        QVERIFY(!shown(u"homeInfoPanel"_s));
        resize(1180);
        QTRY_VERIFY(shown(u"homeInfoPanel"_s));
        QCOMPARE(item(u"homeInfoPanel"_s)->width(), 341.0);
    }

    void noticeShowsAndOpensItsChat()
    {
        QVERIFY(show(1000));
        QTRY_VERIFY(shown(u"homeChat_"_s + _group));
        QVariantMap notice{{u"chatId"_s, _group}, {u"title"_s, u"Team · Vika"_s}, {u"body"_s, u"Team lunch at noon"_s}};
        // Emitted by name through the meta-object, so the test covers how the view shows a notice
        // without a message having to arrive and be judged first.
        QMetaObject::invokeMethod(home(), "noticeRequested", Q_ARG(QVariantMap, notice));
        QTRY_VERIFY(shown(u"homeNotice"_s));
        QCOMPARE(item(u"snackTitle"_s)->property("text").toString(), u"Team · Vika"_s);
        // A newer notice replaces it.
        notice[u"body"_s] = u"Second"_s;
        QMetaObject::invokeMethod(home(), "noticeRequested", Q_ARG(QVariantMap, notice));
        // The text is searched for inside the notice and read again on each try, until the newer
        // body has replaced the first.
        QTRY_COMPARE(item(u"homeNotice"_s)->findChild<QObject *>(u"snackText"_s)->property("text").toString(),
                     u"Second"_s);
        // A click on the notice does two things: it opens the chat named by chatId and dismisses
        // the notice.
        clickItem(_window.get(), item(u"homeNotice"_s));
        QTRY_COMPARE(home()->selectedId(), _group);
        QTRY_VERIFY(!shown(u"homeNotice"_s));
    }

    void dropOverlayShowsItsDashedBorder()
    {
        QVERIFY(show(1000, 700));
        // Hidden at first, so the overlay seen below is due to setDropping() and was not there all
        // along.
        QVERIFY(!shown(u"dropOverlay"_s));
        home()->setDropping(true);
        QTRY_VERIFY(shown(u"dropOverlay"_s));
        QVERIFY(shown(u"dropBorder"_s));
        const QImage picture = _window->grabWindow();
        // Along the top edge of the frame (24 px margin, 2 px inset, 2.5 px line) dashes of the
        // primary colour alternate with gaps.
        const QColor primary = item(u"dropBorder"_s)->property("color").value<QColor>();
        // The 24 px margin plus the 2 px inset give y = 26, a row that lies on the line.
        const int y = 24 + 2;
        int dashPixels = 0, gapPixels = 0;
        // Samples 160 points, x = 64 to 223, starting 40 px in from the frame's left edge to stay
        // clear of the corner.
        for (int x = 24 + 40; x < 24 + 40 + 160; ++x) {
            // The picture is in device pixels while the layout is in logical ones. At a ratio of
            // 2, x = 64 is read at 128.
            const QColor c = picture.pixelColor(x * picture.devicePixelRatio(), y * picture.devicePixelRatio());
            // The three channel differences are summed, and a total below 60 counts as the line's
            // colour, which leaves room for smoothed edges.
            const bool dash = qAbs(c.red() - primary.red()) + qAbs(c.green() - primary.green())
                              + qAbs(c.blue() - primary.blue()) < 60;
            (dash ? dashPixels : gapPixels)++;
        }
        // A solid line would give 160 and 0, a missing one 0 and 160. Asking for enough of both
        // lets only a dashed line pass, without fixing the exact dash length.
        QVERIFY2(dashPixels > 60 && gapPixels > 40, qPrintable(u"dash %1 gap %2"_s.arg(dashPixels).arg(gapPixels)));
        home()->setDropping(false);
        QTRY_VERIFY(!shown(u"dropOverlay"_s));
    }
};

VARNEL_TEST(TestHomeView)
#include "test_home_view.moc"
