// SPDX-License-Identifier: GPL-3.0-or-later
// Renders a fixed list of screens with fixed data into PNG files, in the light and the dark
// theme and at a wide and a narrow window size. Run it under a real X server with OpenGL
// (scripts/screenshots does, through xvfb-run): the offscreen renderer drops Material's fills.
#include "journey/journey_harness.h"

#include "repo/local_workspace.h"
#include "security/memory_store.h"
#include "state/settings.h"
#include "ui/app_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

struct Scene
{
    const char *name;
    // The screen that must show before the picture is taken.
    QString screen;
    // What an earlier run leaves behind; runs before the window opens.
    std::function<void(Journey &, AppState &)> before;
    // What the user does once the window shows; false when a step could not be done.
    std::function<bool(Journey &)> drive;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

bool showLogin(Journey &journey)
{
    journey.state().showOnlineLogin();
    return journey.waitForShown(u"loginScreen"_s) != nullptr;
}

// A plain-http address is refused before anything goes to the network.
bool failLogin(Journey &journey)
{
    return showLogin(journey) && journey.typeInto(u"serverField"_s, u"http://chat.example.org"_s)
        && journey.typeInto(u"usernameField"_s, u"ann"_s) && journey.typeInto(u"passwordField"_s, u"secret-42"_s)
        && journey.click(u"loginSubmit"_s) && journey.waitForShown(u"loginError"_s);
}

const std::vector<Scene> &scenes()
{
    static const std::vector<Scene> all{
        {"welcome", u"welcomeScreen"_s, {}, {}},
        {"login", u"loginScreen"_s, {}, showLogin},
        {"login-error", u"loginScreen"_s, {}, failLogin},
        {"local-profiles", u"localProfilesScreen"_s,
         [](Journey &, AppState &previous) {
             QCoro::waitFor(previous.enterLocal());
             previous.local()->seedDemo();
         },
         {}},
        {"lock", u"lockScreen"_s, [](Journey &, AppState &previous) { QCoro::waitFor(previous.setPin(u"2468"_s)); }, {}},
        {"error", u"errorPage"_s,
         [](Journey &journey, AppState &previous) {
             // An earlier run chose local mode; its database has since become unreadable.
             QCoro::waitFor(previous.updateSettings([](Settings &settings) { settings.lastMode = u"local"_s; }));
             writeFile(LocalWorkspace::databasePath(journey.dataDir()), QByteArray(8192, 'x'));
         },
         {}},
    };
    return all;
}

struct Size
{
    const char *name;
    int width;
    int height;
};

// The window's picture once two grabs in a row agree, so transitions have ended.
QImage settledPicture(QQuickWindow *window)
{
    QImage last = window->grabWindow();
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(120);
        QImage now = window->grabWindow();
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

// One picture; false when the scene could not be reached as described.
bool render(const Scene &scene, ThemeMode theme, const Size &size, const QString &outDir)
{
    const QString file = QDir(outDir).filePath(
        u"%1-%2-%3.png"_s.arg(QString::fromLatin1(scene.name), themeModeName(theme), QString::fromLatin1(size.name)));
    Journey journey({.store = std::make_shared<MemoryStore>()});
    {
        auto previous = journey.earlierRun();
        QCoro::waitFor(previous->updateSettings([theme](Settings &settings) { settings.theme = theme; }));
        if (scene.before)
            scene.before(journey, *previous);
    }
    if (!journey.start()) {
        std::fprintf(stderr, "%s: the window did not start\n", qPrintable(file));
        return false;
    }
    QQuickWindow *window = journey.window();
    window->resize(size.width, size.height);
    bool complete = journey.waitFor([&] { return window->width() == size.width && window->height() == size.height; });
    if (complete && scene.drive)
        complete = scene.drive(journey);
    complete = complete && journey.waitForShown(scene.screen);
    if (!complete) {
        std::fprintf(stderr, "%s: not as described (shown: %s)\n", qPrintable(file),
                     qPrintable(journey.shownNames().join(u", ")));
    }
    const QImage picture = settledPicture(window);
    if (picture.isNull() || !picture.save(file)) {
        std::fprintf(stderr, "%s: could not grab or save\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return complete;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"build/screenshots"_s;
    QDir().mkpath(outDir);

    const Size sizes[] = {{"wide", 1100, 720}, {"narrow", 420, 760}};
    int incomplete = 0;
    for (const Scene &scene : scenes()) {
        for (ThemeMode theme : {ThemeMode::light, ThemeMode::dark}) {
            for (const Size &size : sizes) {
                if (!render(scene, theme, size, outDir))
                    ++incomplete;
            }
        }
    }
    if (incomplete)
        std::fprintf(stderr, "%d pictures do not show their scene as described\n", incomplete);
    return incomplete == 0 ? 0 : 1;
}
