// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "i18n.h"
#include "repo/local_workspace.h"
#include "ui/bridge/ui_services.h"
#include "ui/engine_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The phase screens as views: each loads without a QML error and shows what its state holds.
class TestPhaseScreenViews : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    QStringList _warnings;

    // The view in a window of its own, so that focus and layout are real.
    std::unique_ptr<QQuickWindow> show(QQmlEngine &engine, const QString &type)
    {
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport Varnel.Ui\n" + type + " { width: 800; height: 700 }").toUtf8(),
                          QUrl(u"qrc:/test/View.qml"_s));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        auto window = std::make_unique<QQuickWindow>();
        window->resize(800, 700);
        // Both parents are needed: the QObject parent owns the item, so it dies with the window
        // and findChild reaches it, while the item parent puts it in the scene to be drawn and
        // take focus.
        item->setParent(window->contentItem());
        item->setParentItem(window->contentItem());
        window->show();
        return window;
    }

    static QObject *find(QQuickWindow &window, const char *name)
    {
        return window.contentItem()->findChild<QObject *>(QString::fromLatin1(name));
    }

    static void warningsInto(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Warnings and worse are kept, debug and info messages dropped. While this handler is
        // installed it replaces Qt's own output, so the kept ones appear only in the list.
        if (type != QtDebugMsg && type != QtInfoMsg)
            collected()->append(message);
    }
    // Qt takes a plain function as message handler, so it cannot reach the test object and finds
    // the list through this static. The reference to the pointer lets init and cleanup set it.
    static QStringList *&collected()
    {
        static QStringList *list = nullptr;
        return list;
    }

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host.installFor(*_state);
        QCoro::waitFor(I18n::instance().load(u"en"_s));
        _warnings.clear();
        // The handler uses this pointer without checking it for null, so it is set before the
        // handler is installed. Start-up and language loading come earlier and their messages do
        // not count.
        collected() = &_warnings;
        qInstallMessageHandler(warningsInto);
    }

    void cleanup()
    {
        // The reverse of init: the handler goes before its list, so messages from tearing down the
        // state cannot reach a null pointer.
        qInstallMessageHandler(nullptr);
        collected() = nullptr;
        RecordingUiHost::uninstall();
        _state.reset();
        // The I18n instance is shared by the whole process, so the English that init loaded would
        // otherwise stay for the tests that follow.
        QCoro::waitFor(I18n::instance().load(u"ru"_s));
    }

    void viewsLoadCleanly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("welcome") << u"WelcomeScreen"_s << QStringList{u"modeLocal"_s, u"modeOnline"_s};
        QTest::newRow("login") << u"LoginScreen"_s
                               << QStringList{u"serverField"_s, u"usernameField"_s, u"passwordField"_s,
                                              u"loginSubmit"_s, u"registerTab"_s, u"appBarBack"_s};
        QTest::newRow("local profiles") << u"LocalProfilesScreen"_s
                                        << QStringList{u"createDemo"_s, u"newProfile"_s, u"unencryptedWarning"_s};
        QTest::newRow("lock") << u"LockScreen"_s << QStringList{u"pinField"_s, u"unlockButton"_s};
    }
    void viewsLoadCleanly()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, names);
        QCoro::waitFor(_state->enterLocal());
        // Declared before the window so that it is destroyed after it: the items in the window
        // still need their engine.
        QQmlEngine engine;
        setUpEngine(engine);
        auto window = show(engine, type);
        QVERIFY(window);
        for (const QString &name : names)
            QVERIFY2(find(*window, name.toLatin1().constData()), qPrintable(name));
        // Work that the views left for the event loop runs here, so that its warnings are in the
        // list before it is checked.
        QCoreApplication::processEvents();
        QVERIFY2(_warnings.isEmpty(), qPrintable(_warnings.join(u'\n')));
    }

    // The server's hint and every error are shown as plain text, and the PIN field is hidden.
    void outsideTextStaysPlain()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        auto window = show(engine, u"LoginScreen"_s);
        QVERIFY(window);
        QObject *error = find(*window, "loginError");
        QVERIFY(error);
        QCOMPARE(error->property("textFormat").toInt(), int(Qt::PlainText));
        QObject *server = find(*window, "serverField");
        QCOMPARE(server->property("text").toString(), _state->settings().lastServer.isEmpty()
                                                          ? find(*window, "loginState")->property("server").toString()
                                                          : _state->settings().lastServer);
        // Active focus needs an active window, which some platforms do not grant to a test, so
        // focus is only demanded when the window is active.
        QVERIFY(server->property("activeFocus").toBool() || !window->isActive());

        auto lockWindow = show(engine, u"LockScreen"_s);
        QObject *pin = find(*lockWindow, "pinField");
        QCOMPARE(pin->property("maximumLength").toInt(), 12);
        QCOMPARE(pin->property("echoMode").toInt(), 2); // TextInput.Password
    }

    // Typing goes to the state; the state clearing a field clears what is shown.
    void fieldsFollowTheState()
    {
        QCoro::waitFor(_state->setPin(u"1234"_s));
        _state->lockNow();
        QQmlEngine engine;
        setUpEngine(engine);
        auto window = show(engine, u"LockScreen"_s);
        QVERIFY(window);
        auto *pin = qobject_cast<QQuickItem *>(find(*window, "pinField"));
        QObject *state = find(*window, "lockState");
        pin->forceActiveFocus();
        QTest::keyClick(window.get(), '9');
        QTest::keyClick(window.get(), '8');
        QCOMPARE(state->property("pin").toString(), u"98"_s);
        QTest::keyClick(window.get(), Qt::Key_Return);
        // Return only starts the check of the PIN, so the error is waited for; by then the field
        // must be empty.
        QTRY_COMPARE(state->property("error").toString(), u"pin_wrong"_s);
        QCOMPARE(pin->property("text").toString(), QString());
        // Had the rejected digits stayed in the field or the state, this would give 987; a lone 7
        // shows that both were cleared and that typing still reaches the state.
        QTest::keyClick(window.get(), '7');
        QCOMPARE(state->property("pin").toString(), u"7"_s);
        auto *error = find(*window, "pinError");
        QCOMPARE(error->property("text").toString(), ::tr(u"pin_wrong"_s));
    }
};

VARNEL_TEST(TestPhaseScreenViews)
#include "test_phase_screen_views.moc"
