// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "gui_input.h"
#include "test_registry.h"

#include "i18n.h"
#include "ui/bridge/qml_dialog_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/engine_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

namespace {

const char *const windowSource = R"(
import QtQuick
import QtQuick.Controls
import Varnel.Ui

ApplicationWindow {
    width: 800
    height: 600
    visible: true
    DialogLayer { anchors.fill: parent }
}
)";

// Runs the task to its end while the window answers; the result is read afterwards.
template<typename T>
struct Pending
{
    std::optional<T> result;
    bool done = false;
};

template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, Pending<T> *into)
{
    into->result = co_await task;
    into->done = true;
}

} // namespace

class TestDialogLayer : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    std::unique_ptr<QmlDialogHost> _host;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow *_window = nullptr;

    QQuickItem *waitForItem(const QString &name)
    {
        QQuickItem *item = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            item = _window->findChild<QQuickItem *>(name);
            return item && item->isVisible();
        });
        return shown ? item : nullptr;
    }

    // "enter" and "escape" are keys; anything else is the name of a button to click.
    void act(const QString &action)
    {
        if (action == u"enter")
            QTest::keyClick(_window, Qt::Key_Return);
        else if (action == u"escape")
            QTest::keyClick(_window, Qt::Key_Escape);
        else
            click(action);
    }

    void click(const QString &name)
    {
        QQuickItem *item = waitForItem(name);
        QVERIFY2(item, qPrintable(name));
        // Popups animate in; click once they stand still.
        QTest::qWait(300);
        clickItem(_window, item);
    }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host = std::make_unique<QmlDialogHost>(nullptr);
        ui_services::install(_state.get(), _host.get());
        _engine = std::make_unique<QQmlApplicationEngine>();
        setUpEngine(*_engine);
        _engine->loadData(windowSource);
        QVERIFY(!_engine->rootObjects().isEmpty());
        _window = qobject_cast<QQuickWindow *>(_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }

    void cleanup()
    {
        _engine.reset();
        _host.reset();
        ui_services::install(nullptr, nullptr);
        _state.reset();
    }

    // OK on an empty field gives "", not nothing; cancel and Esc give nothing; the text is not trimmed.
    void promptAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("ok on empty") << QString() << "promptOk" << std::optional<QString>(QString());
        QTest::newRow("ok keeps blanks") << " a b " << "promptOk" << std::optional<QString>(QStringLiteral(" a b "));
        QTest::newRow("enter in the field") << "name" << "enter" << std::optional<QString>(QStringLiteral("name"));
        QTest::newRow("cancel") << "name" << "promptCancel" << std::optional<QString>();
        QTest::newRow("escape") << "name" << "escape" << std::optional<QString>();
    }
    void promptAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(std::optional<QString>, expected);
        Pending<std::optional<QString>> pending;
        PromptRequest request{.title = QStringLiteral("<b>Title</b>"), .maxLength = 8};
        auto task = collect(_host->promptText(request), &pending);
        // A failed check leaves the dialog open: answer it while `pending` still exists.
        const auto answerOnExit = qScopeGuard([this] { _host->dismissAll(); });
        QQuickItem *field = waitForItem(QStringLiteral("promptField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(_window, typed);
        act(action);
        QTRY_VERIFY(pending.done);
        QCOMPARE(*pending.result, expected);
        QCOMPARE(_host->openRequests(), 0);
    }

    void promptHoldsAtMostItsLength()
    {
        Pending<std::optional<QString>> pending;
        auto task = collect(_host->promptText(PromptRequest{.maxLength = 4}), &pending);
        const auto answerOnExit = qScopeGuard([this] { _host->dismissAll(); });
        QQuickItem *field = waitForItem(QStringLiteral("promptField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(_window, QStringLiteral("abcdefg"));
        QTest::keyClick(_window, Qt::Key_Return);
        QTRY_VERIFY(pending.done);
        QCOMPARE(*pending.result, std::optional<QString>(QStringLiteral("abcd")));
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << "confirmOk" << true;
        QTest::newRow("enter") << "enter" << true;
        QTest::newRow("cancel") << "confirmCancel" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        Pending<bool> pending;
        auto task = collect(_host->confirm(ConfirmRequest{.message = QStringLiteral("Sure?"),
                                                           .title = QStringLiteral("Delete"),
                                                           .danger = true}),
                            &pending);
        const auto answerOnExit = qScopeGuard([this] { _host->dismissAll(); });
        QVERIFY(waitForItem(QStringLiteral("confirmOk")));
        QTest::qWait(300);
        act(action);
        QTRY_VERIFY(pending.done);
        QCOMPARE(*pending.result, expected);
    }

    // The lock answers every open question with nothing and closes its dialog.
    void lockDismissesOpenDialogs()
    {
        QCoro::waitFor(_state->setPin(QStringLiteral("1234")));
        Pending<std::optional<QString>> prompt;
        auto task = collect(_host->promptText(PromptRequest{}), &prompt);
        const auto answerOnExit = qScopeGuard([this] { _host->dismissAll(); });
        QVERIFY(waitForItem(QStringLiteral("promptField")));
        _state->lockNow();
        QTRY_VERIFY(prompt.done);
        QCOMPARE(*prompt.result, std::optional<QString>());
        QTRY_VERIFY(!_window->findChild<QQuickItem *>(QStringLiteral("promptField")));
    }

    void snackShowsPlainText()
    {
        _host->showInfo(QStringLiteral("<b>bold</b>"));
        QQuickItem *text = waitForItem(QStringLiteral("snackText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), QStringLiteral("<b>bold</b>"));
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    }
};

VARNEL_TEST(TestDialogLayer)
#include "test_dialog_layer.moc"
