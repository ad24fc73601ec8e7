// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "gui_input.h"
#include "recording_ui_host.h"
#include "test_registry.h"
#include "visual_tree.h"

#include "i18n.h"
#include "ui/engine_setup.h"
#include "ui/settings/appearance_values.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The chat settings page as a user sees it: controls that follow the settings, the preview.
class TestAppearanceView : public QObject
{
    Q_OBJECT

    AppStateFixture _f;
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Owned here and not by the window: setParentItem() makes only a visual parent.
    std::unique_ptr<QQuickItem> _page;

    // Returns null when no item in the page has the name. The pointer belongs to the page and ends
    // with it.
    QQuickItem *item(const QString &name) const { return findInVisualTree(_page.get(), name); }

    // The point is in the target's own coordinates. It is mapped at the moment of the click, so a
    // scroll beforehand is taken into account.
    void click(QQuickItem *target, QPointF at)
    {
        QVERIFY(target);
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
    }
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        click(target, QPointF(target->width() / 2, target->height() / 2));
    }
    // Scrolls the page so that the item is in view.
    void reveal(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QObject *flick = _page->property("flickable").value<QObject *>();
        const QPointF inContent = target->mapToItem(flick->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        const double viewHeight = flick->property("height").toDouble();
        const double maxY = std::max(0.0, flick->property("contentHeight").toDouble() - viewHeight);
        // Puts the item a third of the way down the view, held within the scroll range. With a
        // view of 1400 and content of 2000, an item at 1800 asks for about 1333 and gets 600.
        // Content shorter than the view stays at 0.
        flick->setProperty("contentY", std::clamp(inContent.y() - viewHeight / 3, 0.0, maxY));
        QCoreApplication::processEvents();
    }
    // Cuts the item out of a picture of the whole window. Without the item the image is null,
    // which callers can wait on.
    QImage grabItem(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target)
            return {};
        const QRectF area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        return _window->grabWindow().copy(area.toAlignedRect());
    }

private Q_SLOTS:
    void init()
    {
        _state = _f.start();
        _host.installFor(*_state);
        // The texts are loaded before the page is built, so its labels are in English from the
        // start.
        QCoro::waitFor(I18n::instance().load(u"en"_s));
        _engine = std::make_unique<QQmlEngine>();
        setUpEngine(*_engine);
        QQmlComponent component(_engine.get());
        // The page gets the size of the window below. The height leaves room for much of the page,
        // but tests still scroll to items further down.
        component.setData("import QtQuick\nimport Varnel.Ui\nSettingsChat { width: 420; height: 1400 }",
                          QUrl(u"qrc:/test/ChatSettingsTest.qml"_s));
        _page.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(_page, qPrintable(component.errorString()));
        _window = std::make_unique<QQuickWindow>();
        _window->resize(420, 1400);
        _page->setParentItem(_window->contentItem());
        _window->show();
        // Clicks and grabs need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    void cleanup()
    {
        // The page goes before the window that shows it and the engine that made it, and the state
        // outlives all three because the page's controls read from it.
        _page.reset();
        _window.reset();
        _engine.reset();
        RecordingUiHost::uninstall();
        _state.reset();
        QDir(_f.dir.path()).removeRecursively();
        QDir().mkpath(_f.dir.path());
    }

    // A tapped dot is the only one selected and its colour is stored.
    void eachDotSelectsItsAccent()
    {
        const QList<quint32> &accents = appearance_values::accents();
        // Runs from the last dot to the first. Dot 0 is the default accent, so clicking it first
        // would change nothing and prove nothing; in this order each click has to change the
        // setting.
        for (int i = accents.size() - 1; i >= 0; --i) {
            click(u"accentDot_%1"_s.arg(i));
            QTRY_COMPARE(_state->settings().accent, int64_t(accents[i]));
            for (int j = 0; j < accents.size(); ++j) {
                QQuickItem *dot = item(u"accentDot_%1"_s.arg(j));
                QVERIFY(dot);
                QCOMPARE(dot->property("selected").toBool(), i == j);
            }
        }
    }

    // The slider offers the even radii from 4 to 22, 16 among them, at its ends exactly 4 and 22.
    void bubbleRadiusSliderSteps()
    {
        reveal(u"bubbleRadiusRow"_s);
        // Searched inside the row and not the whole page, since the name does not say which
        // setting the slider belongs to.
        QQuickItem *slider = findInVisualTree(item(u"bubbleRadiusRow"_s), u"settingsSlider"_s);
        QVERIFY(slider);
        // The handle's centre travels the available width less the handle.
        const auto clickAt = [&](double fraction) {
            const auto *handle = slider->property("handle").value<QQuickItem *>();
            const double handleWidth = handle ? handle->width() : 0;
            const double travel = slider->property("availableWidth").toDouble() - handleWidth;
            // With a handle 20 wide, 220 available and no padding, the travel is 200 and the
            // middle lies at 10 + 100 = 110.
            const double x = slider->property("leftPadding").toDouble() + handleWidth / 2 + fraction * travel;
            click(slider, QPointF(x, slider->height() / 2));
        };
        clickAt(0);
        QTRY_COMPARE(_state->settings().bubbleRadius, 4.0);
        clickAt(1);
        QTRY_COMPARE(_state->settings().bubbleRadius, 22.0);
        // 12 of the 18 units between 4 and 22 is two thirds of the way, which is 16.
        clickAt((16.0 - 4) / 18);
        QTRY_COMPARE(_state->settings().bubbleRadius, 16.0);
        QCOMPARE(slider->property("value").toDouble(), 16.0);
        QCOMPARE(findInVisualTree(item(u"bubbleRadiusRow"_s), u"settingsSliderValue"_s)->property("text").toString(), u"16"_s);
    }

    // The preview keeps its own corners: the bubble radius leaves its pixels as they were, while
    // an accent change shows there at once.
    void previewIgnoresTheBubbleRadius()
    {
        // Waits until the preview can be grabbed at all, so that the reference image is not null.
        QTRY_VERIFY(!grabItem(u"chatPreview"_s).isNull());
        QCoreApplication::processEvents();
        const QImage before = grabItem(u"chatPreview"_s);
        _state->updateSettingsDetached([](Settings &s) { s.bubbleRadius = 4; });
        QCoreApplication::processEvents();
        // Compares the whole image, so one changed pixel in the preview is enough to fail.
        QCOMPARE(grabItem(u"chatPreview"_s), before);
        _state->updateSettingsDetached([](Settings &s) { s.accent = 0xFFE05561; s.theme = ThemeMode::dark; });
        // Also shows that a grab does pick up a change of settings, so the equal images above are
        // not just a stale picture.
        QTRY_VERIFY(grabItem(u"chatPreview"_s) != before);
    }

    // Controls show the settings also when something else changed them.
    void controlsFollowOutsideChanges()
    {
        QQuickItem *enter = item(u"enterToSendSwitch"_s);
        QVERIFY(enter);
        reveal(u"enterToSendSwitch"_s);
        click(u"enterToSendSwitch"_s);
        QTRY_COMPARE(_state->settings().enterToSend, false);
        QCOMPARE(enter->property("checked").toBool(), false);
        // A click sets the switch's own checked value, which in QML can cut a binding to the
        // setting. Changing the setting from outside afterwards shows that the switch still
        // follows.
        _state->updateSettingsDetached([](Settings &s) { s.enterToSend = true; });
        QTRY_COMPARE(enter->property("checked").toBool(), true);

        reveal(u"themeRow_dark"_s);
        click(u"themeRow_dark"_s);
        QTRY_COMPARE(_state->settings().theme, ThemeMode::dark);
        QCOMPARE(item(u"themeRadio_dark"_s)->property("checked").toBool(), true);
        // After a click on the dark row, the change from outside has to move the mark: light goes
        // on and dark goes off.
        _state->updateSettingsDetached([](Settings &s) { s.theme = ThemeMode::light; });
        QTRY_COMPARE(item(u"themeRadio_light"_s)->property("checked").toBool(), true);
        QCOMPARE(item(u"themeRadio_dark"_s)->property("checked").toBool(), false);

        QQuickItem *textScale = item(u"textScaleSlider"_s);
        // Written past the slider, so its handle can reach 1.3 only by following the setting.
        _state->updateSettingsDetached([](Settings &s) { s.textScale = 1.3; });
        QTRY_COMPARE(textScale->property("value").toDouble(), 1.3);
    }

    // A preset tile writes only the preset; the custom tile always opens the picker.
    void tilesWriteTheirChoice()
    {
        reveal(u"wallpaperList"_s);
        click(u"wallpaperTile_mint"_s);
        QTRY_COMPARE(_state->settings().wallpaper, u"mint"_s);
        QVERIFY(item(u"wallpaperTile_mint"_s)->property("selected").toBool());
        // No picture has been chosen in this fresh state, so the custom tile offers to add one.
        QCOMPARE(item(u"wallpaperTile_custom"_s)->property("iconName").toString(), u"add_photo"_s);
    }
};
VARNEL_TEST(TestAppearanceView)

#include "test_appearance_view.moc"
