// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "async_test.h"
#include "ui/desktop/desktop_assets.h"
#include "desktop_fakes.h"
#include "ui/desktop/desktop_shell.h"
#include "test_registry.h"

#include "security/app_lock.h"
#include "ui/app_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A started state in English, a shown window and the shell over a fake tray.
struct ShellRig
{
    // Members are destroyed in reverse order, so the shell goes before the window and the state it
    // was given pointers or references to.
    AppStateFixture computer;
    std::unique_ptr<AppState> state = computer.start();
    QQuickWindow window;
    // Not owned: the shell takes the fake over, and this pointer is valid only as long as the
    // shell keeps it.
    FakeTrayIcon *tray = nullptr;
    int ended = 0;
    std::unique_ptr<DesktopShell> shell;

    // Passing false leaves init() to the test, which can then look at the shell before it.
    explicit ShellRig(bool init = true)
    {
        // Set before init() so that the first menu and tooltip are already in the language the
        // tests compare with.
        QCoro::waitFor(state->setLocale(u"en"_s));
        auto fake = std::make_unique<FakeTrayIcon>();
        tray = fake.get();
        // Counts requests to end the program instead of ending the test run.
        shell = std::make_unique<DesktopShell>(&window, std::move(fake), [this] { ++ended; });
        window.resize(320, 240);
        window.show();
        if (init)
            QCoro::waitFor(shell->init(*state));
    }
};

// The full path that the fake tray records, built with the same functions as the assets test, so
// the expectations do not spell out where the resources live.
QString icon(int unread)
{
    return desktop_assets::path(desktop_assets::trayIcon(unread));
}

// The real window with its root view, and fakes for what the desktop does not have here.
struct WindowRig
{
    AppStateFixture computer;
    FakeTrayIcon *tray = nullptr;
    int ended = 0;
    std::unique_ptr<AppWindow> app;

    // Without a tray the factory returns null, as on a desktop that has none, and the tray member
    // stays null.
    explicit WindowRig(bool withTray)
    {
        DesktopSeams seams;
        seams.tray = [this, withTray]() -> std::unique_ptr<TrayIcon> {
            if (!withTray)
                return nullptr;
            auto fake = std::make_unique<FakeTrayIcon>();
            tray = fake.get();
            return fake;
        };
        seams.sounds = std::make_shared<FakeSoundPlayers>();
        seams.toasts = [] { return std::make_unique<UnreachableToasts>(); };
        seams.endProgram = [this] { ++ended; };
        app = std::make_unique<AppWindow>(
            AppEnvironment{.store = computer.store, .clock = &computer.clock, .dataDir = computer.dir.path()},
            std::move(seams));
        // Must be registered before start(), when the unreachable toast service throws its
        // StateError. QTest also fails the test if this message never appears.
        QTest::ignoreMessage(QtDebugMsg, "notifications: init: Bad state: no notification server");
        app->start();
        QCoro::waitFor(app->started());
    }

    // value(0) gives null when the engine has no root object, and the cast passes it on, so the
    // caller can check the window once.
    QQuickWindow *window() { return qobject_cast<QQuickWindow *>(app->engine().rootObjects().value(0)); }
};

} // namespace

class TestDesktopShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadFollowsTheTotal()
    {
        ShellRig rig(false);
        // Before init nothing reaches the tray.
        QCoro::waitFor(rig.shell->setUnread(3));
        QVERIFY(rig.tray->icons.isEmpty());
        QCoro::waitFor(rig.shell->init(*rig.state));
        QCOMPARE(rig.tray->icons, QStringList{icon(0)});
        QCOMPARE(rig.tray->toolTips, QStringList{u"Varnel"_s});
        QVERIFY(rig.tray->shown);

        // icons is the whole history since init and toolTips is a count, so a needless update
        // shows as well as a missing one.
        struct Step
        {
            int unread;
            QStringList icons;
            QString toolTip;
            int toolTips;
        };
        // From 3 to 5 the icon stays and only the tooltip is set. Repeating 0 sets nothing. Going
        // from 0 to -2 sets the same tooltip text again, the fifth time, because the total itself
        // changed.
        const QList<Step> steps{
            {3, {icon(0), icon(3)}, u"Varnel: 3 unread"_s, 2},
            {5, {icon(0), icon(3)}, u"Varnel: 5 unread"_s, 3},
            {0, {icon(0), icon(3), icon(0)}, u"Varnel"_s, 4},
            {0, {icon(0), icon(3), icon(0)}, u"Varnel"_s, 4},
            {-2, {icon(0), icon(3), icon(0)}, u"Varnel"_s, 5},
        };
        for (const Step &step : steps) {
            QCoro::waitFor(rig.shell->setUnread(step.unread));
            QCOMPARE(rig.tray->icons, step.icons);
            QCOMPARE(rig.tray->toolTips.size(), step.toolTips);
            QCOMPARE(rig.tray->toolTips.last(), step.toolTip);
            QCOMPARE(rig.shell->unread(), step.unread);
        }
    }

    void menuIsRebuiltOnlyForLanguageAndMute()
    {
        ShellRig rig;
        const QList<TrayMenuEntry> english{{u"show"_s, u"Show Varnel"_s},
                                           {},
                                           {u"mute"_s, u"Mute notifications"_s},
                                           {},
                                           {u"quit"_s, u"Quit Varnel"_s}};
        QCOMPARE(rig.tray->menus, QList<QList<TrayMenuEntry>>{english});

        // A setting the menu does not show: the state changes, yet the menu count must stay at 1.
        const std::function<void(Settings &)> bigger = [](Settings &settings) { settings.textScale = 1.2; };
        QCoro::waitFor(rig.state->updateSettings(bigger));
        QCOMPARE(rig.tray->menus.size(), 1);

        rig.tray->click(u"mute"_s);
        // The click only starts the change, so the test polls. The next check reads the settings
        // back from the directory to prove they were saved.
        QTRY_VERIFY(rig.state->settings().notificationsMuted);
        QVERIFY(Settings::load(rig.computer.dir.path()).notificationsMuted);
        QCOMPARE(rig.tray->menus.size(), 2);
        // Entry 2 is the mute item, after the show item and an empty entry; its label now offers
        // the opposite action.
        QCOMPARE(rig.tray->menus.last().value(2), (TrayMenuEntry{u"mute"_s, u"Unmute notifications"_s}));

        QCoro::waitFor(rig.state->setLocale(u"ru"_s));
        QCOMPARE(rig.tray->menus.size(), 3);
        // Compares against the English label only, so a reworded translation does not break the
        // test.
        QVERIFY(rig.tray->menus.last().value(0).label != u"Show Varnel");
        QCOMPARE(rig.ended, 0);
        rig.tray->click(u"quit"_s);
        // The shell owns the tray and may drop it while quitting, so the pointer is cleared before
        // the event loop runs again.
        rig.tray = nullptr;
        QTRY_COMPARE(rig.ended, 1);
        QVERIFY(rig.shell->quitting());
    }

    void trayShowRestoresTheWindow()
    {
        ShellRig rig;
        rig.window.hide();
        QTRY_VERIFY(!rig.window.isVisible());
        // The two ways back are tried in turn: activating the icon for a hidden window, the menu
        // item for a minimised one.
        Q_EMIT rig.tray->activated();
        QTRY_VERIFY(rig.window.isVisible());
        rig.window.showMinimized();
        QTRY_COMPARE(rig.window.visibility(), QWindow::Minimized);
        rig.tray->click(u"show"_s);
        QTRY_VERIFY(rig.window.visibility() != QWindow::Minimized);
        QVERIFY(rig.window.isVisible());
    }

    // Hidden or minimised starts the auto-lock clock; losing the focus alone does not.
    void lifecycleOfTheWindow_data()
    {
        QTest::addColumn<QString>("away");
        QTest::addColumn<bool>("lockedAfter");
        QTest::newRow("minimised") << u"minimise"_s << true;
        QTest::newRow("hidden to the tray") << u"hide"_s << true;
        QTest::newRow("focus lost") << u"blur"_s << false;
    }
    void lifecycleOfTheWindow()
    {
        QFETCH(QString, away);
        QFETCH(bool, lockedAfter);
        ShellRig rig;
        QCoro::waitFor(rig.state->setPin(u"1234"_s));
        QVERIFY(!rig.state->locked());
        if (away == u"minimise")
            rig.window.showMinimized();
        else if (away == u"hide")
            rig.window.hide();
        else
            rig.shell->onWindowBlur();
        // All three rows make the state inactive, focus loss included; they differ only in whether
        // the lock follows.
        QTRY_VERIFY(!rig.state->isActive());
        // Six minutes, 360,000 ms, pass on the fake clock without real waiting. They must pass
        // before the window returns, while the state is still inactive.
        rig.computer.clock.advance(6 * 60'000);
        QCoro::waitFor(rig.shell->showWindow());
        // In this row the window never left the screen, so showing it is not enough and the focus
        // event is sent by hand.
        if (away == u"blur")
            rig.shell->onWindowFocus();
        QTRY_VERIFY(rig.window.isVisible() && rig.window.visibility() != QWindow::Minimized);
        QCOMPARE(rig.state->locked(), lockedAfter);
    }

    void closeButton_data()
    {
        QTest::addColumn<bool>("withTray");
        QTest::addColumn<bool>("closeToTray");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("close to tray") << true << true << true;
        QTest::newRow("close to tray off") << true << false << false;
        QTest::newRow("no tray on this desktop") << false << true << false;
    }
    void closeButton()
    {
        QFETCH(bool, withTray);
        QFETCH(bool, closeToTray);
        QFETCH(bool, hidden);
        WindowRig rig(withTray);
        const std::function<void(Settings &)> choose = [closeToTray](Settings &settings) {
            settings.closeToTray = closeToTray;
        };
        // Awaited before the close request, which is decided by this setting together with the
        // presence of a tray.
        QCoro::waitFor(rig.app->state().updateSettings(choose));
        QQuickWindow *window = rig.window();
        QVERIFY(window && window->isVisible());

        // The root view refuses the close itself and leaves the decision to the shell.
        QCloseEvent request;
        // Sent directly instead of calling close(), so that the test can see whether the event was
        // accepted.
        QCoreApplication::sendEvent(window, &request);
        QVERIFY(!request.isAccepted());
        if (hidden) {
            QTRY_VERIFY(!window->isVisible());
            QVERIFY(!rig.app->state().isActive());
            // Gives a quit that was wrongly queued the chance to run before the count is checked.
            spinEventLoop();
            QCOMPARE(rig.ended, 0);
            return;
        }
        QTRY_COMPARE(rig.ended, 1);
        // A second close while quitting starts no second quit.
        window->close();
        spinEventLoop();
        QCOMPARE(rig.ended, 1);
    }
};

VARNEL_TEST(TestDesktopShell)
#include "test_desktop_shell.moc"
