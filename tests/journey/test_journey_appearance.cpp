// SPDX-License-Identifier: GPL-3.0-or-later
#include "journey/home_steps.h"
#include "journey/journey_harness.h"
#include "journey/test_journey_appearance_steps.h"
#include "scripted_file_picker.h"
#include "test_registry.h"
#include "ui/test_avatar_editor_samples.h"

#include "repo/local_workspace.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Chat appearance as a user sets it: a picture of their own as the wallpaper, then a preset.
class TestJourneyAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and a skip here skips that function as well.
    void init() { JOURNEY_SKIP_WITHOUT_KEYRING(); }

    void customWallpaperThenPresetKeepsThePicture()
    {
        // Lies outside the journey's data folder, so the path check further down can tell the copy
        // from the original. The upper-case extension belongs to the check for ".png" there.
        QTemporaryDir pictures;
        const QString photo = avatar_samples::writeFile(pictures.filePath(u"Beach.PNG"_s),
                                                        avatar_samples::encoded(avatar_samples::photo(640, 480), "png"));
        Journey journey;
        JOURNEY_VERIFY(journey, journey.start());
        ScopedFilePicker picker;
        JOURNEY_VERIFY(journey, journey.click(u"modeLocal"_s));
        JOURNEY_VERIFY(journey, journey.click(u"createDemo"_s));
        // The click returns before the demo profiles exist, and first() below needs a list that is
        // not empty.
        QVERIFY(journey.waitFor([&] { return journey.state().local()->profiles().size() == 3; }));
        const UserProfile alice = journey.state().local()->profiles().first();
        QVERIFY(journey.click(u"profileCard_"_s + alice.id));
        JOURNEY_VERIFY(journey, home_steps::showsUser(journey, alice.displayName));
        JOURNEY_VERIFY(journey, appearance_steps::openChatSettings(journey));

        // The custom tile opens the file dialog; the copy becomes the wallpaper.
        QVERIFY(appearance_steps::reveal(journey, u"wallpaperList"_s));
        // Set before the click, because the tile asks for a file as soon as it is pressed.
        picker.choose({photo});
        QVERIFY(appearance_steps::showTiles(journey, true));
        JOURNEY_VERIFY(journey, journey.click(u"wallpaperTile_custom"_s));
        // The setting changes some time after the click. On failure the number of dialogs asked
        // tells a click that opened none from a choice that was not taken over.
        QVERIFY2(journey.waitFor([&] { return journey.state().settings().wallpaper == u"custom"_s; }),
                 qPrintable(u"dialogs asked: %1; shown: %2"_s.arg(picker->asked.size()).arg(journey.shownNames().join(u", "))));
        const std::optional<QString> copy = journey.state().settings().wallpaperFile;
        QVERIFY(copy);
        // The setting must name a file directly in the data folder's "wallpaper" folder, not the
        // picture the user chose.
        QCOMPARE(QFileInfo(*copy).absolutePath(), QFileInfo(journey.dataDir() + u"/wallpaper"_s).absoluteFilePath());
        QVERIFY(copy->endsWith(u".png"_s));
        QVERIFY(journey.waitFor([&] {
            // The tile's picture may appear later than the setting, so both the item and its
            // property are polled.
            QObject *shown = journey.find(u"wallpaperTile_custom/wallpaperTilePicture"_s);
            return shown && shown->property("hasPicture").toBool();
        }));
        QCOMPARE(journey.find(u"wallpaperTile_custom"_s)->property("selected").toBool(), true);

        // A preset takes over; the picture stays remembered, on disk and on its tile.
        QVERIFY(appearance_steps::showTiles(journey, false));
        JOURNEY_VERIFY(journey, journey.click(u"wallpaperTile_sky"_s));
        QVERIFY(journey.waitFor([&] { return journey.state().settings().wallpaper == u"sky"_s; }));
        // Compared with the path noted earlier: the preset may change which wallpaper is in use,
        // but not which picture is remembered.
        QCOMPARE(journey.state().settings().wallpaperFile, copy);
        QVERIFY(QFileInfo::exists(*copy));
        QVERIFY(journey.find(u"wallpaperTile_sky"_s)->property("selected").toBool());
        QVERIFY(appearance_steps::showTiles(journey, true));
        QVERIFY(journey.waitFor([&] {
            QObject *custom = journey.find(u"wallpaperTile_custom"_s);
            QObject *shown = journey.find(u"wallpaperTile_custom/wallpaperTilePicture"_s);
            // Both in one check: the custom tile has lost the selection but still shows its
            // picture.
            return custom && shown && !custom->property("selected").toBool() && shown->property("hasPicture").toBool();
        }));
        QVERIFY(journey.waitFor([&] {
            // Read afresh from disk, as the settings in memory can be ahead of the saved file; a
            // later start would see only what is saved.
            const Settings saved = Settings::load(journey.dataDir());
            return saved.wallpaper == u"sky"_s && saved.wallpaperFile == copy;
        }));
        // One dialog for the whole journey: neither the preset nor coming back to the custom tile
        // may ask again.
        QCOMPARE(picker->asked.size(), 1);
    }
};

VARNEL_TEST(TestJourneyAppearance)
#include "test_journey_appearance.moc"
