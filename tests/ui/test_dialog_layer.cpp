// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_layer_window.h"
#include "test_registry.h"

#include "i18n.h"

#include <QScopeGuard>
#include <QTest>

// Drives the prompt, the confirm question and the snack through key presses and clicks in a real
// window, and checks the answer each question hands back. A question is started through collect(),
// whose Pending the test polls; the test waits for the dialog's item, acts on it and compares the
// result. The tests share `_layer`, which is opened and closed around each of them. In each
// question test the Pending is declared before the guard that calls dismissAll(), because locals
// are destroyed in reverse order.
class TestDialogLayer : public QObject
{
    Q_OBJECT

    DialogLayerWindow _layer;

    // "enter" and "escape" are keys; anything else is the name of a button to click.
    void act(const QString &action)
    {
        if (action == u"enter")
            QTest::keyClick(_layer.window, Qt::Key_Return);
        else if (action == u"escape")
            QTest::keyClick(_layer.window, Qt::Key_Escape);
        else
            _layer.click(action);
    }

private Q_SLOTS:
    // Qt Test calls these around each data row too, so no row meets a dialog left by the one
    // before.
    void init() { _layer.open(); }
    void cleanup() { _layer.close(); }

    // OK on an empty field gives "", not nothing; cancel and Esc give nothing; the text is not trimmed.
    void promptAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<QString>>("expected");
        // This optional holds an empty string, while the cancel rows hold no value; the two
        // compare unequal, so an OK taken for a cancel fails here.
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
        // The longest text typed here is " a b ", five characters, so the limit of 8 cuts nothing.
        PromptRequest request{.title = QStringLiteral("<b>Title</b>"), .maxLength = 8};
        auto task = collect(_layer.host->promptText(request), &pending);
        // A failed check leaves the dialog open: answer it while `pending` still exists.
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QQuickItem *field = _layer.waitForItem(QStringLiteral("promptField"));
        QVERIFY(field);
        // Keys go to whatever has the focus, so typing earlier would lose characters. The test
        // doesn't click the field: the dialog has to focus it by itself.
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(_layer.window, typed);
        act(action);
        QTRY_VERIFY(pending.done);
        // QTRY_VERIFY returns from the test on a timeout, so the result is dereferenced only once
        // it is there.
        QCOMPARE(*pending.result, expected);
        QCOMPARE(_layer.host->openRequests(), 0);
    }

    void promptHoldsAtMostItsLength()
    {
        Pending<std::optional<QString>> pending;
        auto task = collect(_layer.host->promptText(PromptRequest{.maxLength = 4}), &pending);
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QQuickItem *field = _layer.waitForItem(QStringLiteral("promptField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(_layer.window, QStringLiteral("abcdefg"));
        QTest::keyClick(_layer.window, Qt::Key_Return);
        QTRY_VERIFY(pending.done);
        // Seven letters typed against a limit of 4 leave the first four; the later ones are
        // dropped and don't push out earlier ones.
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
        auto task = collect(_layer.host->confirm(ConfirmRequest{.message = QStringLiteral("Sure?"),
                                                           .title = QStringLiteral("Delete"),
                                                           .danger = true}),
                            &pending);
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QVERIFY(_layer.waitForItem(QStringLiteral("confirmOk")));
        // This dialog has no field whose focus could be polled, so a fixed pause, during which
        // events still run, precedes the key or click.
        QTest::qWait(300);
        act(action);
        QTRY_VERIFY(pending.done);
        QCOMPARE(*pending.result, expected);
    }

    // The lock answers every open question with nothing and closes its dialog.
    void lockDismissesOpenDialogs()
    {
        // Blocks until the PIN is set, so that step is finished before the question opens and the
        // lock comes.
        QCoro::waitFor(_layer.state->setPin(QStringLiteral("1234")));
        Pending<std::optional<QString>> prompt;
        auto task = collect(_layer.host->promptText(PromptRequest{}), &prompt);
        const auto answerOnExit = qScopeGuard([this] { _layer.host->dismissAll(); });
        QVERIFY(_layer.waitForItem(QStringLiteral("promptField")));
        _layer.state->lockNow();
        QTRY_VERIFY(prompt.done);
        QCOMPARE(*prompt.result, std::optional<QString>());
        // Polled separately from the answer, since the item may outlive it by some turns of the
        // event loop.
        QTRY_VERIFY(!_layer.window->findChild<QQuickItem *>(QStringLiteral("promptField")));
    }

    void snackShowsPlainText()
    {
        _layer.host->showInfo(QStringLiteral("<b>bold</b>"));
        QQuickItem *text = _layer.waitForItem(QStringLiteral("snackText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), QStringLiteral("<b>bold</b>"));
        // The text property gives back the raw string in any format, so the check above would pass
        // for rich text as well; this one shows that the tags are displayed literally.
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
VARNEL_TEST(TestDialogLayer)
#include "test_dialog_layer.moc"
