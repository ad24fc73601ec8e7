// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_registry.h"

#include "core/errors.h"
#include "core/next_turn.h"
#include "repo/local_workspace.h"
#include "i18n.h"
#include "ui/bridge/app_bridge.h"
#include "ui/bridge/settings_bridge.h"
#include "ui/bridge/toolkit_translations.h"
#include "ui/bridge/ui_services.h"
#include "ui/bridge/ui_task.h"
#include "ui/engine_setup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks what links the application state to the QML side: which signals the bridges send, how a
// failed task is shown to the user, and how texts follow the language. Each test gets a new
// AppState and a RecordingUiHost, whose snacks list holds the messages a user would have seen. The
// language tables belong to one shared I18n instance, so cleanup puts Russian back after tests
// that switch to English. The two coroutines here are the failing tasks handed to runUiTask.
QCoro::Task<void> failWith(QString code)
{
    // The code is a parameter by value, so the coroutine keeps its own copy across this
    // suspension; a reference could outlive the caller's string.
    co_await nextTurn();
    throw RepositoryException(code);
}

// Fails with something that carries no repository code, so the user should see the general error
// text and not "boom".
QCoro::Task<void> failPlainly()
{
    co_await nextTurn();
    throw std::runtime_error("boom");
}

} // namespace

class TestBridges : public QObject
{
    Q_OBJECT

    AppStateFixture _fixture;
    // Declared after the fixture that creates it, so it is destroyed first.
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;

private Q_SLOTS:
    void init()
    {
        _state = _fixture.start();
        _host.installFor(*_state);
    }

    // The host was installed for this state, so it is removed before the state goes.
    void cleanup()
    {
        RecordingUiHost::uninstall();
        _state.reset();
        QCoro::waitFor(I18n::instance().load(QStringLiteral("ru")));
    }

    // Each property announces its own change: locking is not a repository change.
    void eachPropertyHasItsOwnSignal()
    {
        // Local mode, a chosen profile and a PIN are set up before the bridge and its spies exist,
        // so none of these changes is counted below.
        QCoro::waitFor(_state->enterLocal());
        const auto profiles = _state->local()->seedDemo();
        QCoro::waitFor(_state->selectLocalProfile(profiles.first().id));
        QCoro::waitFor(_state->setPin(QStringLiteral("1234")));

        AppBridge bridge(*_state);
        QVERIFY(bridge.hasRepo());
        QCOMPARE(bridge.phase(), AppBridge::Home);
        QSignalSpy repo(&bridge, &AppBridge::repoChanged);
        QSignalSpy locked(&bridge, &AppBridge::lockedChanged);
        QSignalSpy phase(&bridge, &AppBridge::phaseChanged);

        _state->lockNow();
        QCOMPARE(locked.size(), 1);
        QVERIFY(bridge.locked());
        // Locking must leave the repository and the phase silent, or views bound to them would
        // react to a mere lock.
        QCOMPARE(repo.size(), 0);
        QCOMPARE(phase.size(), 0);

        // Compared with its earlier value, because the number reached during the set-up doesn't
        // matter; one change of profile must add exactly one.
        const int generation = bridge.repoGeneration();
        QCoro::waitFor(_state->selectLocalProfile(profiles.last().id));
        QCOMPARE(repo.size(), 1);
        QCOMPARE(bridge.repoGeneration(), generation + 1);
        QCOMPARE(bridge.currentName(), profiles.last().displayName);
    }

    void settingsPropertiesNotifyAlone()
    {
        SettingsBridge settings(*_state);
        QSignalSpy scale(&settings, &SettingsBridge::textScaleChanged);
        QSignalSpy sounds(&settings, &SettingsBridge::soundsChanged);
        QSignalSpy theme(&settings, &SettingsBridge::themeChanged);

        // 0.8 + 3 * 0.1 from a slider stores 1.1 exactly.
        settings.setTextScale(0.8 + 3 * 0.1);
        // The setting reaches the state some time after the call, so the signal is awaited before
        // the stored value is read.
        QTRY_COMPARE(scale.size(), 1);
        QCOMPARE(_state->settings().textScale, 1.1);
        QCOMPARE(settings.textScale(), 1.1);
        QCOMPARE(sounds.size(), 0);

        settings.setTheme(QStringLiteral("dark"));
        QTRY_COMPARE(theme.size(), 1);
        QCOMPARE(settings.theme(), QStringLiteral("dark"));
        QCOMPARE(_state->settings().theme, ThemeMode::dark);
        // Still the one signal from the text scale: the theme change must not announce it again.
        QCOMPARE(scale.size(), 1);
    }

    // A failing operation started from the view shows its translated code and nothing escapes.
    void failedTaskShowsItsTranslatedError_data()
    {
        QTest::addColumn<bool>("repositoryError");
        QTest::addColumn<QString>("key");
        // A repository error's code is itself the key of its translation; other exceptions fall
        // back to error_generic.
        QTest::newRow("repository code") << true << QStringLiteral("error_not_found");
        QTest::newRow("anything else") << false << QStringLiteral("error_generic");
    }
    void failedTaskShowsItsTranslatedError()
    {
        QFETCH(bool, repositoryError);
        QFETCH(QString, key);
        QCoro::waitFor(I18n::instance().load(QStringLiteral("en")));
        bool finished = false;
        // With no owner given, the callback runs whatever else has gone, and it runs after a
        // failure too. Waiting for it below also keeps the captured flag alive long enough.
        runUiTask(repositoryError ? failWith(key) : failPlainly(), nullptr, [&finished] { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(_host.snacks, QStringList{I18n::instance().t(key)});
        // The comparison above would also hold if the lookup merely gave back the key, so this
        // makes sure that a real text was shown.
        QVERIFY(_host.snacks.first() != key);
    }

    // An owner gone before the task ends hears nothing of it.
    void goneOwnerIsNotCalledBack()
    {
        auto owner = std::make_unique<QObject>();
        bool finished = false;
        runUiTask(failWith(QStringLiteral("error_offline")), owner.get(), [&finished] { finished = true; });
        // The owner goes before the event loop runs again, while the task has not yet failed.
        owner.reset();
        // A callback that must not come can't be awaited, so the test gives it a fixed time to
        // show up. Neither it nor the error message may appear.
        QTest::qWait(20);
        QVERIFY(!finished);
        QVERIFY(_host.snacks.isEmpty());
    }

    // A bound text follows a language switch.
    void boundTextFollowsTheLanguage()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Varnel.Ui\nQtObject { property string text: Tr.t(\"cancel\") }",
                          QUrl(QStringLiteral("qrc:/test/Bound.qml")));
        // Created once and kept: both languages are read from the same object, so only a binding
        // that is evaluated again can pass.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCoro::waitFor(I18n::instance().load(QStringLiteral("en")));
        const QString english = object->property("text").toString();
        QCOMPARE(english, I18n::instance().t(QStringLiteral("cancel")));
        QCoro::waitFor(_state->setLocale(QStringLiteral("ru")));
        QCOMPARE(object->property("text").toString(), I18n::instance().t(QStringLiteral("cancel")));
        // If both tables had the same word here, the check above would prove nothing.
        QVERIFY(object->property("text").toString() != english);
    }

    // Qt's own texts follow the language of the tables.
    void toolkitTextsFollowTheLanguage()
    {
        ToolkitTranslations toolkit;
        QCoro::waitFor(_state->setLocale(QStringLiteral("ru")));
        QCOMPARE(toolkit.installed(), QStringLiteral("ru"));
        // The context under which Qt looks up the texts of its standard dialog buttons.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCoro::waitFor(_state->setLocale(QStringLiteral("en")));
        // The English text equals the source text, so the translation alone can't show that the
        // switch happened; installed() does.
        QCOMPARE(toolkit.installed(), QStringLiteral("en"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }
};

VARNEL_TEST(TestBridges)
#include "test_bridges.moc"
