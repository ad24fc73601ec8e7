// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/time.h"
#include "state/app_state.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

class AppWindow;
struct CallSeams;
class QObject;
class QQuickItem;
class QQuickWindow;
class SecureStore;
class TestServer;

struct JourneyOptions
{
    // The in-process test server, and online sessions that trust it.
    bool withServer = false;
    // Null: the real keyring (the test command's Secret Service) under a service of its own.
    std::shared_ptr<SecureStore> store;
    // Null: the machine's devices.
    std::shared_ptr<CallSeams> calls;
};

// One person at one computer: the real window over a temporary data folder and the keyring,
// driven by objectName the way a user drives it. Every wait polls the event loop up to
// `patience` and reports failure by its result, so tests read `QVERIFY(journey.click("ok"))`.
//
//   Journey journey;
//   QVERIFY(journey.start());
//   QVERIFY(journey.waitForShown(u"welcomeScreen"_s));
//   QVERIFY(journey.click(u"modeLocal"_s));
class Journey
{
public:
    static constexpr std::chrono::milliseconds patience{15000};

    explicit Journey(JourneyOptions options = {});
    ~Journey();
    Journey(const Journey &) = delete;
    Journey &operator=(const Journey &) = delete;

    // False outside scripts/with-keyring, where the default store cannot be reached.
    static bool keyringAvailable();

    QString dataDir() const;
    ManualClock &clock() { return _clock; }
    TestServer &server();
    AppEnvironment environment() const;
    // Before start(): an earlier run of the program on this computer, started up, to leave
    // behind what the next start finds (profiles, a PIN, settings).
    std::unique_ptr<AppState> earlierRun() const;

    // Opens the window and waits for start-up and the first frame; false when either never came.
    bool start();
    AppWindow &app();
    AppState &state();
    QQuickWindow *window() const;

    // An object by its objectName: an item of the window, a popup or an item inside one (under
    // the overlay). Of several, one that is shown. Null when there is none. "outer/inner" is the
    // inner one found inside the outer one, for repeated rows: "profileCard_7/profileMenuButton".
    QObject *find(const QString &name) const;
    QQuickItem *item(const QString &name) const;
    // Shown: visible all the way up, not transparent, not empty; a popup: open or opening.
    bool isShown(const QString &name) const;
    // The objectNames shown now, for failure messages.
    QStringList shownNames() const;

    bool waitFor(const std::function<bool()> &condition) const;
    QQuickItem *waitForShown(const QString &name) const;
    bool waitUntilGone(const QString &name) const;
    // Waits until the page stack has ended its transition: it takes no pointer input until then.
    bool waitForPagesSettled() const;
    // Waits until the item has the keyboard focus.
    bool waitForFocus(const QString &name) const;
    // Waits until the item's "text" property equals the text.
    bool waitForText(const QString &name, const QString &text) const;
    QString text(const QString &name) const;

    // A left click (or one of the button given) at the centre of the item once it is shown,
    // enabled and has stopped moving.
    bool click(const QString &name, Qt::MouseButton button = Qt::LeftButton);
    // Clicks the field, selects what it holds, then types the text over it as key presses.
    bool typeInto(const QString &name, const QString &text);
    // Ends what is being typed the way a table row names it: "enter" and "escape" press the
    // key, anything else is the objectName of a button to click.
    bool finish(const QString &how);
    // Key presses to whatever has the keyboard focus.
    void type(const QString &text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    QQuickItem *_settled(const QString &name) const;

    QTemporaryDir _dir;
    ManualClock _clock;
    std::shared_ptr<SecureStore> _store;
    std::unique_ptr<TestServer> _server;
    std::shared_ptr<const OnlineSessionOptions> _online;
    std::shared_ptr<CallSeams> _calls;
    std::unique_ptr<AppWindow> _app;
};

// For use inside a test function: fails it with what the screen shows instead.
#define JOURNEY_VERIFY(journey, condition)                                                        \
    QVERIFY2((condition), qPrintable(QStringLiteral("shown: ") + (journey).shownNames().join(u", ")))
#define JOURNEY_SKIP_WITHOUT_KEYRING()                                                            \
    if (!Journey::keyringAvailable())                                                             \
        QSKIP("needs the private keyring of scripts/with-keyring");
