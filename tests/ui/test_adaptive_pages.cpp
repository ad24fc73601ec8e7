// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/engine_setup.h"
#include "ui/navigation/adaptive_metrics.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// A window with a page stack whose first page opens a second page, which can open a third.
const char *const windowSource = R"(
import QtQuick
import QtQuick.Controls
import Varnel.Ui

ApplicationWindow {
    id: window
    visible: true
    property var lastPage: null
    property int closedCount: 0
    function openFrom(item) { lastPage = Navigator.show(item, second, {}, 440, () => { if (window) window.closedCount++ }) }
    function openThirdFrom(item) { Navigator.show(item, third) }

    PageStack {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item { objectName: "first" }
    }
    Component {
        id: second
        Item {
            objectName: "second"
            AdaptiveAppBar { objectName: "secondBar"; title: "Second" }
        }
    }
    Component {
        id: third
        Item {
            objectName: "third"
            AdaptiveAppBar { objectName: "thirdBar"; title: "Third" }
        }
    }
}
)";

} // namespace

// Opens pages in a real window loaded from the snippet above and checks whether each one lands in
// a dialog or on the window's page stack, and what closing it does. The window's width decides
// between the two, so each test sizes the window before it opens a page. The outer stack's depth,
// the dialog's presence and the window's closedCount show the outcome.
class TestAdaptivePages : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> _engine;
    // Belongs to the engine, which destroys its root objects, so it is valid only as long as
    // _engine is.
    QQuickWindow *_window = nullptr;

    // Gives null when the snippet does not load or the window is not shown in time, so callers
    // verify the result before they use find() or depth(), which need _window.
    QQuickWindow *openWindow(int width, int height)
    {
        _engine = std::make_unique<QQmlApplicationEngine>();
        setUpEngine(*_engine);
        _engine->loadData(windowSource);
        if (_engine->rootObjects().isEmpty())
            return nullptr;
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        _window->resize(width, height);
        return QTest::qWaitForWindowExposed(_window) ? _window : nullptr;
    }

    // Searches all descendants by object name and gives null when there is no match, so it also
    // serves to wait for a page that is still being made.
    template<typename T = QQuickItem>
    T *find(const char *name) const
    {
        return _window->findChild<T *>(QString::fromLatin1(name));
    }

    // The argument travels as a QVariant because that is how an untyped parameter of a QML
    // function appears to C++. The call's own result is ignored: if it fails, the page never
    // appears and the wait ends with null.
    QQuickItem *openSecond()
    {
        QMetaObject::invokeMethod(_window, "openFrom", Q_ARG(QVariant, QVariant::fromValue(find("first"))));
        QQuickItem *second = nullptr;
        return QTest::qWaitFor([&] { return (second = find("second")) != nullptr; }) ? second : nullptr;
    }

    // Depth of the window's own stack, which is 1 with just the first page. Pages inside a dialog
    // are on the dialog's stack and do not count here.
    int depth() const { return find("stack")->property("depth").toInt(); }

private Q_SLOTS:
    void cleanup()
    {
        // Destroys the window too, so the pointer is cleared right after. This runs after every
        // data row, and each row starts with a new window.
        _engine.reset();
        _window = nullptr;
    }

    void dialogHeightKeepsItsBounds_data()
    {
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<double>("height");
        // The lower bound wins even over the window: 300 gives 360, more than the window has. At
        // the other end 1200 gives 860, and 700 lies between the bounds and gives 620.
        QTest::newRow("low window") << 300.0 << 360.0;
        QTest::newRow("between") << 700.0 << 620.0;
        QTest::newRow("tall window") << 1200.0 << 860.0;
    }
    void dialogHeightKeepsItsBounds()
    {
        QFETCH(double, windowHeight);
        QFETCH(double, height);
        QCOMPARE(AdaptiveMetrics::dialogHeight(windowHeight), height);
    }

    void wideWindowsOpenADialogNarrowOnesPush_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("asDialog");
        // 760 is the narrowest width that gets a dialog and 759 the widest that gets a pushed
        // page; the other two rows lie well away from the edge.
        QTest::newRow("760") << 760 << true;
        QTest::newRow("759") << 759 << false;
        QTest::newRow("1100") << 1100 << true;
        QTest::newRow("420") << 420 << false;
    }
    void wideWindowsOpenADialogNarrowOnesPush()
    {
        QFETCH(int, width);
        QFETCH(bool, asDialog);
        QVERIFY(openWindow(width, 720));
        QQuickItem *second = openSecond();
        QVERIFY(second);
        // A dialog leaves the window's stack with the first page alone, while a pushed page makes
        // it 2.
        QCOMPARE(depth(), asDialog ? 1 : 2);
        // The button exists in both cases and differs only in visibility, so it must be found
        // before that is compared.
        auto *close = find("appBarClose");
        QVERIFY(close);
        // Only a page inside a dialog has a close button.
        QCOMPARE(close->isVisible(), asDialog);
        if (asDialog) {
            auto *dialog = _window->findChild<QObject *>(QStringLiteral("adaptiveDialog"));
            QVERIFY(dialog);
            // 720 is the height the window was opened with, and 440 is the width the snippet
            // passes to Navigator.show.
            QCOMPARE(dialog->property("height").toDouble(), AdaptiveMetrics::dialogHeight(720));
            QCOMPARE(dialog->property("width").toDouble(), 440.0);
        }
    }

    // Closing from a further page inside the dialog closes the whole dialog; its own back button
    // returns to the page before.
    void closeFromAnInnerPageClosesTheDialog()
    {
        QVERIFY(openWindow(1000, 720));
        QQuickItem *second = openSecond();
        QVERIFY(second);
        // The item passed decides where the page goes: starting from the second page, which is in
        // the dialog, the third joins that dialog's stack. The inner depth becomes 2 and the outer
        // one stays 1.
        QMetaObject::invokeMethod(_window, "openThirdFrom", Q_ARG(QVariant, QVariant::fromValue(second)));
        QTRY_VERIFY(find("third"));
        auto *inner = _window->findChild<QQuickItem *>(QStringLiteral("adaptiveStack"));
        QVERIFY(inner);
        QTRY_COMPARE(inner->property("depth").toInt(), 2);
        QCOMPARE(depth(), 1);

        QVERIFY(QMetaObject::invokeMethod(find("thirdBar"), "closePage"));
        QTRY_VERIFY(!_window->findChild<QObject *>(QStringLiteral("adaptiveDialog")));
        // The callback was given for the second page only, and it must run once although two pages
        // went away together.
        QTRY_COMPARE(_window->property("closedCount").toInt(), 1);
        QCOMPARE(depth(), 1);
    }

    // Home again from a dialog over a pushed page: the dialog closes and the stack is back at its start.
    void closeToHomeClosesDialogsAndPages()
    {
        QVERIFY(openWindow(500, 720));
        QQuickItem *second = openSecond();
        QVERIFY(second);
        // At 500 the second page was pushed, so the outer depth is 2. Widening to 1000 afterwards
        // makes the third page open as a dialog over it, a mix that no single width would produce.
        _window->resize(1000, 720);
        QMetaObject::invokeMethod(_window, "openThirdFrom", Q_ARG(QVariant, QVariant::fromValue(second)));
        QTRY_VERIFY(_window->findChild<QObject *>(QStringLiteral("adaptiveDialog")));
        QVERIFY(QMetaObject::invokeMethod(find("thirdBar"), "closeToHome"));
        QTRY_VERIFY(!_window->findChild<QObject *>(QStringLiteral("adaptiveDialog")));
        // From 2 back to 1: the pushed page has to go as well as the dialog.
        QTRY_COMPARE(depth(), 1);
    }

    void closeOutsideADialogPopsOnePage()
    {
        QVERIFY(openWindow(500, 720));
        QVERIFY(openSecond());
        QCOMPARE(depth(), 2);
        QVERIFY(QMetaObject::invokeMethod(find("secondBar"), "closePage"));
        QTRY_COMPARE(depth(), 1);
        // The close callback has to run for a pushed page just as it does for a dialog.
        QTRY_COMPARE(_window->property("closedCount").toInt(), 1);
    }
};

VARNEL_TEST(TestAdaptivePages)
#include "test_adaptive_pages.moc"
