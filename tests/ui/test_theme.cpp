// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "colour_compare.h"
#include "test_registry.h"

#include "ui/bridge/ui_services.h"
#include "ui/engine_setup.h"
#include "ui/theme/system_appearance.h"
#include "ui/theme/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Checks how Theme turns the saved settings and the desktop's brightness into colours and sizes,
// read both from C++ and from QML. Every case gets a new AppState from its own fixture; settings
// change through `update`, the desktop through `_system`, and the outcome is compared with
// buildTheme or with fixed values. A Theme is a local of its test, so it is gone before `cleanup`
// drops the state it was given. The installed services have to be cleared before that state goes,
// too.
class TestTheme : public QObject
{
    Q_OBJECT

    // A fresh data folder for each case: settings saved by one must not reach the next.
    std::unique_ptr<AppStateFixture> _fixture;
    // Started by `_fixture` and declared after it, so it is destroyed first, the same order that
    // `cleanup` follows.
    std::unique_ptr<AppState> _state;
    // One object serves all cases, unlike the state, so `init` puts it back to light each time.
    SystemAppearance _system{SystemAppearance::Source::none};

    void update(const std::function<void(Settings &)> &mutator)
    {
        // Blocks until the update has finished, so the lines after a call can rely on the new
        // settings. It also keeps `mutator`, held by reference, alive for as long as it is needed.
        QCoro::waitFor(_state->updateSettings(mutator));
    }

private Q_SLOTS:
    void init()
    {
        _fixture = std::make_unique<AppStateFixture>();
        _state = _fixture->start();
        _system.setBrightness(Brightness::light);
    }

    void cleanup()
    {
        // viewsReadTheSingleton installs a raw pointer to the state; it must be withdrawn before
        // the state is destroyed.
        ui_services::install(nullptr, nullptr);
        _state.reset();
        _fixture.reset();
    }

    void effectiveBrightness_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("system light") << int(ThemeMode::system) << false << false;
        QTest::newRow("system dark") << int(ThemeMode::system) << true << true;
        // A mode other than system wins over the desktop in both directions.
        QTest::newRow("light over a dark desktop") << int(ThemeMode::light) << true << false;
        QTest::newRow("dark over a light desktop") << int(ThemeMode::dark) << false << true;
    }
    void effectiveBrightness()
    {
        QFETCH(int, mode);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        // The mode is saved before the Theme exists, so this case covers what is read at
        // construction; announcesOnlyRealChanges covers later changes.
        update([mode](Settings &s) { s.theme = ThemeMode(mode); });
        _system.setBrightness(systemDark ? Brightness::dark : Brightness::light);
        Theme theme(_state.get(), _system);
        QCOMPARE(theme.dark(), dark);
        const ThemeData expected = buildTheme(dark ? Brightness::dark : Brightness::light, Appearance());
        QCOMPARE(theme.current(), expected);
        QCOMPARE(theme.background(), expected.background);
        QCOMPARE(theme.bar(), expected.chat.bar);
        QCOMPARE(theme.primary(), expected.scheme.primary);
        // Both schemes can be read whichever of them is in force.
        QCOMPARE(theme.lightScheme(), buildTheme(Brightness::light, Appearance()).scheme);
        QCOMPARE(theme.darkScheme(), buildTheme(Brightness::dark, Appearance()).scheme);
    }

    // One signal for the whole theme, and only when something it shows moved.
    void announcesOnlyRealChanges()
    {
        Theme theme(_state.get(), _system);
        // The spy is never cleared, so each count below is the total so far.
        QSignalSpy changed(&theme, &Theme::changed);

        update([](Settings &s) { s.sounds = false; });
        QCOMPARE(changed.size(), 0);
        // "system" to "light" on a light desktop shows the same.
        update([](Settings &s) { s.theme = ThemeMode::light; });
        QCOMPARE(changed.size(), 0);
        _system.setBrightness(Brightness::dark);
        // The mode is light by now, so a desktop turning dark alters nothing that is shown.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!theme.dark());

        update([](Settings &s) { s.theme = ThemeMode::system; });
        // The desktop went dark unseen above; going back to "system" brings that out, with a
        // single signal.
        QCOMPARE(changed.size(), 1);
        QVERIFY(theme.dark());
        _system.setBrightness(Brightness::light);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!theme.dark());

        // The default accent with another alpha is another accent.
        update([](Settings &s) { s.accent = 0xFE3390EC; });
        QCOMPARE(changed.size(), 3);
        QCOMPARE(theme.accent(), QColor::fromRgba(0xFE3390EC));
        // This is the bar of the built-in light palette, kept for the exact default accent only.
        QVERIFY(theme.bar() != QColor::fromRgba(0xFF517DA2));

        update([](Settings &s) { s.textScale = 1.2; });
        QCOMPARE(changed.size(), 4);
        // 10 × 1.2 = 12.
        QCOMPARE(theme.px(10), 12.0);

        update([](Settings &s) {
            s.wallpaper = QStringLiteral("custom");
            s.wallpaperFile = QStringLiteral("/w.png");
        });
        // Two fields changed in one update give one signal.
        QCOMPARE(changed.size(), 5);
        QCOMPARE(theme.chat().wallpaperFilePath(), QStringLiteral("/w.png"));

        update([](Settings &s) { s.bubbleRadius = 10; });
        QCOMPARE(changed.size(), 6);
        QCOMPARE(theme.chat().radius, 10.0);

        update([](Settings &s) { s.bubbleRadius = 10; });
        // Saving the value already held is no change.
        QCOMPARE(changed.size(), 6);
    }

    // The singleton the views see follows the installed state; the palette and scheme are
    // readable field by field.
    void viewsReadTheSingleton()
    {
        update([](Settings &s) {
            s.theme = ThemeMode::dark;
            s.accent = 0xFFFF0000;
        });
        // Installed before any QML is loaded, so the singleton finds this state when the bindings
        // are first read.
        ui_services::install(_state.get(), nullptr);
        QQmlEngine engine;
        setUpEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Varnel.Ui
            QtObject {
                property bool dark: Theme.dark
                property color bubbleOut: Theme.chat.bubbleOut
                property color lastWallpaper: Theme.chat.wallpaper[2]
                property color container: Theme.scheme.primaryContainer
                property real radius: Theme.chat.radius
                property real size: Theme.px(16)
                property real drawer: Theme.drawerWidth
            })",
                          QUrl(QStringLiteral("qrc:/test_theme.qml")));
        // Declared after the engine and the component, so the object is destroyed before them.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        Appearance red;
        red.accent = 0xFFFF0000;
        const ThemeData expected = buildTheme(Brightness::dark, red);
        QCOMPARE(object->property("dark").toBool(), true);
        QCOMPARE(object->property("bubbleOut").value<QColor>(), expected.chat.bubbleOut);
        // The last of the three wallpaper colours in the dark theme; the red accent leaves it
        // alone.
        QCOMPARE(object->property("lastWallpaper").value<QColor>(), QColor::fromRgba(0xFF111C27));
        QCOMPARE(object->property("container").value<QColor>(), expected.scheme.primaryContainer);
        // Radius and text scale were not set, so these are the defaults: a radius of 16, and a
        // scale of 1 that leaves px(16) at 16.
        QCOMPARE(object->property("radius").toDouble(), 16.0);
        QCOMPARE(object->property("size").toDouble(), 16.0);
        QCOMPARE(object->property("drawer").toDouble(), 300.0);
    }
};

VARNEL_TEST(TestTheme)
#include "test_theme.moc"
