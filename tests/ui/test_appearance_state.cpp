// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_state_fixture.h"
#include "recording_ui_host.h"
#include "test_avatar_editor_samples.h"
#include "test_registry.h"

#include "core/completion.h"
#include "i18n.h"
#include "ui/settings/appearance_state.h"
#include "ui/settings/appearance_values.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>

// The chat settings page's values: snapping, the accent as stored, file names of copies.
class TestAppearanceValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an input, the exact value to store and the label shown for it. The range is
    // 0.8 to 1.6 in steps of 0.1: 1.04 is 10.4 tenths, goes to 10 and is stored as 1.0.
    void textScaleSnapsToTenths_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.8 + 3 × 0.1 drifts") << 0.8 + 3 * 0.1 << 1.1 << "110%";
        QTest::newRow("near 1") << 1.04 << 1.0 << "100%";
        QTest::newRow("a hair below 1") << 0.99999999 << 1.0 << "100%";
        QTest::newRow("below the range") << 0.5 << 0.8 << "80%";
        QTest::newRow("above the range") << 2.0 << 1.6 << "160%";
        // Not-a-number fails every ordered comparison, so a plain clamp would let it through. It
        // has to come back as the default 1.0 instead.
        QTest::newRow("not a number") << std::nan("") << 1.0 << "100%";
    }
    void textScaleSnapsToTenths()
    {
        QFETCH(double, value);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        const double snapped = appearance_values::snapTextScale(value);
        // Exact, not fuzzy: 1.0 must be 1.0 for "default scale" to read as on.
        QVERIFY2(snapped == stored, qPrintable(QString::number(snapped, 'g', 17)));
        // The label is made from the snapped value, so 1.04 reads "100%", the same as what is
        // stored.
        QCOMPARE(appearance_values::percentText(snapped), shown);
    }

    void bubbleRadiusSnapsToEvenSteps_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("the default") << 16.0 << 16.0;
        // 15 is 7.5 steps of two; the half goes up to 8 steps, which is 16.
        QTest::newRow("odd rounds up") << 15.0 << 16.0;
        // 5 is 2.5 steps of two. Rounding halves to the even step would give 4, so this row,
        // unlike the one for 15, pins down that halves go up.
        QTest::newRow("5 to 6") << 5.0 << 6.0;
        // The sum is 22 less a tiny error. Cutting down to a step instead of rounding would give
        // 20.
        QTest::newRow("drift") << 4 + 9 * (18.0 / 9) - 1e-12 << 22.0;
        QTest::newRow("16.9 to 16") << 16.9 << 16.0;
        QTest::newRow("below") << 1.0 << 4.0;
        QTest::newRow("above") << 30.0 << 22.0;
        QTest::newRow("not a number") << std::nan("") << 16.0;
    }
    void bubbleRadiusSnapsToEvenSteps()
    {
        QFETCH(double, value);
        QFETCH(double, stored);
        QCOMPARE(appearance_values::snapBubbleRadius(value), stored);
    }

    // Collects each new result in the order it first appears, so the one comparison at the end
    // shows that no even radius is skipped, no odd one slips in and the values rise with the
    // input.
    void everyRadiusStepIsOffered()
    {
        QList<double> steps;
        // The bound lies a little above 22 so that the last step is part of the sweep.
        for (double v = 4; v <= 22.001; v += 0.25) {
            const double s = appearance_values::snapBubbleRadius(v);
            if (!steps.contains(s))
                steps.append(s);
        }
        QCOMPARE(steps, (QList<double>{4, 6, 8, 10, 12, 14, 16, 18, 20, 22}));
    }

    // Dots compare the stored 64-bit value: the signed 32-bit reading of a colour is none.
    void accentDots_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("dot");
        // 4281569516 is 0xFF3390EC in decimal. It does not fit a signed 32-bit integer, hence the
        // qint64 column.
        QTest::newRow("the default, above INT32_MAX") << qint64(4281569516) << 0;
        QTest::newRow("the last") << qint64(0xFF607D8B) << 7;
        QTest::newRow("a foreign colour") << qint64(0xFF123456) << -1;
        // Read as a signed 32-bit number the default becomes -13397780. It stands for the same
        // bits but is another 64-bit value, so no dot may match it.
        QTest::newRow("the default read as signed") << qint64(qint32(0xFF3390EC)) << -1;
        QTest::newRow("zero") << qint64(0) << -1;
    }
    void accentDots()
    {
        QFETCH(qint64, stored);
        QFETCH(int, dot);
        QCOMPARE(appearance_values::accentIndex(stored), dot);
    }

    // Only the extension of the chosen file reaches the copy's name, in lower case; the rest is
    // "wp_" and the time in milliseconds. An extension that is absent or unusable becomes "jpg".
    void wallpaperCopyNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("name");
        QTest::newRow("upper-case extension") << "/home/me/Photo.JPEG" << "wp_1767225600000.jpeg";
        QTest::newRow("png") << "/tmp/a.PNG" << "wp_1767225600000.png";
        QTest::newRow("no extension") << "/tmp/picture" << "wp_1767225600000.jpg";
        // The last dot belongs to the folder. Splitting at forward slashes alone would take
        // "photos\pic" for the extension, so a backslash has to end a folder name too, whatever
        // the platform.
        QTest::newRow("a dot in a folder only") << "C:\\my.photos\\pic" << "wp_1767225600000.jpg";
        QTest::newRow("a dot in a folder, posix") << "/home/my.photos/pic" << "wp_1767225600000.jpg";
        QTest::newRow("trailing dot") << "/tmp/pic." << "wp_1767225600000.jpg";
        // Only what follows the last dot counts: "2024" is part of the name and "Webp" becomes
        // "webp".
        QTest::newRow("two dots") << "/tmp/holiday.2024.Webp" << "wp_1767225600000.webp";
        // A space is not accepted in an extension, so the whole extension is dropped rather than
        // cleaned up.
        QTest::newRow("odd characters") << "/tmp/pic.j g" << "wp_1767225600000.jpg";
    }
    void wallpaperCopyNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, name);
        // The time is an argument, so the expected name is fixed and no clock is involved.
        const QString path = appearance_values::wallpaperCopyPath(QStringLiteral("/data"), chosen, 1767225600000);
        QCOMPARE(path, QStringLiteral("/data/wallpaper/") + name);
    }

    // Only a file inside the wallpaper folder of the data directory counts as own.
    // picksReplaceTheirCopies tests the same line between own and foreign files when an old copy
    // is removed.
    void ownWallpapers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("own");
        QTest::newRow("a copy") << "/data/wallpaper/wp_1.jpg" << true;
        QTest::newRow("the folder itself") << "/data/wallpaper" << false;
        QTest::newRow("beside the folder") << "/data/settings.json" << false;
        // The text starts with the wallpaper folder, yet the path leads to /data/settings.json. It
        // must be resolved before it is compared.
        QTest::newRow("climbing out") << "/data/wallpaper/../settings.json" << false;
        // "/data/wallpaper" is also the start of "/data/wallpaper2", so the separator after the
        // folder name has to be part of the comparison.
        QTest::newRow("a folder with the same start") << "/data/wallpaper2/x.jpg" << false;
        QTest::newRow("elsewhere") << "/home/me/pic.jpg" << false;
        QTest::newRow("empty") << "" << false;
    }
    void ownWallpapers()
    {
        QFETCH(QString, path);
        QFETCH(bool, own);
        QCOMPARE(appearance_values::isOwnWallpaper(QStringLiteral("/data"), path), own);
    }
};
VARNEL_TEST(TestAppearanceValues)

// The page's state over a real AppState and its settings file.
class TestAppearanceState : public QObject
{
    Q_OBJECT

    AppStateFixture _f;
    // Made anew by init() for each test. _page works on this object, so it has to be destroyed
    // before it.
    std::unique_ptr<AppState> _state;
    RecordingUiHost _host;
    // Source pictures live outside the data directory, so a chosen original is never mistaken for
    // one of the page's copies.
    QTemporaryDir _pictures;
    // Answers for the file dialog, taken from the front, one for each pick. An entry without a
    // value stands for a cancelled dialog.
    std::deque<std::optional<QString>> _picks;
    std::unique_ptr<AppearanceState> _page;

    // Writes a 60 by 40 PNG under any name and returns its path. The content stays PNG even when
    // the name says otherwise, which the tests use to show that the copy's extension comes from
    // the name.
    QString picture(const QString &name)
    {
        return avatar_samples::writeFile(_pictures.filePath(name), avatar_samples::encoded(avatar_samples::photo(60, 40), "png"));
    }

    // Completes without waiting. The path is taken by value so that the coroutine holds its own
    // copy.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> path) { co_return path; }
    // The dialog's answer once the test gives it.
    static QCoro::Task<std::optional<QString>> awaitDialog(std::shared_ptr<Completion<std::optional<QString>>> dialog)
    {
        // The coroutine holds its own shared pointer, so the completion stays alive while it is
        // suspended here, even if the page that asked is gone.
        co_await dialog->ready();
        co_return dialog->take();
    }

    // Queues the answer, then runs the event loop until the pick is over, so callers can check
    // settings and copies right away. Picks meant to fail go through pickWallpaperFile() instead,
    // where the error ends up as a message.
    void pick(std::optional<QString> chosen)
    {
        _picks.push_back(std::move(chosen));
        QCoro::waitFor(_page->pickWallpaper());
    }

    // Reads what is on disk at this moment. A missing or unparsable file gives an empty object, so
    // tests repeat the call with QTRY_COMPARE until the save, which comes later than the change in
    // memory, has arrived.
    QJsonObject savedFile() const
    {
        QFile file(QDir(_f.dir.path()).filePath(QStringLiteral("settings.json")));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // QDir sorts by name by default, so the result can be compared as a list. A missing folder, or
    // a plain file in its place, gives an empty list.
    QStringList copies() const
    {
        return QDir(QDir(_f.dir.path()).filePath(QStringLiteral("wallpaper"))).entryList(QDir::Files);
    }

    // Asks the page afresh on each call, so a map fetched earlier does not follow later changes.
    // An unknown name gives an empty map.
    QVariantMap tile(const QString &name) const
    {
        for (const QVariant &t : _page->wallpapers()) {
            if (t.toMap().value(QStringLiteral("name")).toString() == name)
                return t.toMap();
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        _state = _f.start();
        _host.installFor(*_state);
        _picks.clear();
        // The picker keeps a pointer to the member queue, so answers pushed after the page was
        // made are still seen.
        auto *picks = &_picks;
        _page = std::make_unique<AppearanceState>(*_state, [picks]() {
            std::optional<QString> next;
            // An empty queue answers like a cancelled dialog.
            if (!picks->empty()) {
                next = picks->front();
                picks->pop_front();
            }
            return answer(next);
        });
        // Copies are named after this clock, so the first pick of a test becomes wp_1767225600000
        // with its extension.
        _f.clock.setNow(QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC));
    }
    void cleanup()
    {
        // The page goes first because it works on the state.
        _page.reset();
        RecordingUiHost::uninstall();
        _state.reset();
        // The fixture keeps the same path for all tests. Emptying and remaking the folder stops
        // settings and copies of one test from reaching the next.
        QDir(_f.dir.path()).removeRecursively();
        QDir().mkpath(_f.dir.path());
    }

    // The default accent is above INT32_MAX: stored, saved, read back and shown as itself.
    void accentRoundTripAboveInt32()
    {
        QCOMPARE(_page->accent(), qint64(4281569516));
        _page->chooseAccent(3);
        QCOMPARE(_state->settings().accent, int64_t(0xFFE05561));
        _page->chooseAccent(0);
        // toInteger() reads the full 64 bits. The file is written some time after the setting
        // changes, hence the waiting comparison.
        QTRY_COMPARE(savedFile().value(QStringLiteral("accent")).toInteger(), qint64(4281569516));
        QCOMPARE(savedFile().value(QStringLiteral("accent")).toInt(-1), -1); // what toInt() would lose
        // Loading from the folder goes through the program's own reading code, which must not
        // narrow the value either.
        QCOMPARE(Settings::load(_f.dir.path()).accent, int64_t(4281569516));
        const QVariantList dots = _page->accents();
        QCOMPARE(dots.size(), 8);
        for (int i = 0; i < dots.size(); ++i)
            QCOMPARE(dots[i].toMap().value(QStringLiteral("selected")).toBool(), i == 0);
        QCOMPARE(dots[0].toMap().value(QStringLiteral("color")).value<QColor>().rgba(), QRgb(0xFF3390EC));
        // Out of range: nothing written.
        _page->chooseAccent(8);
        _page->chooseAccent(-1);
        QCOMPARE(_state->settings().accent, int64_t(4281569516));
    }

    void foreignAccentSelectsNoDot()
    {
        // chooseAccent() takes an index, so a colour outside the list is written straight to the
        // settings.
        _state->updateSettingsDetached([](Settings &s) { s.accent = 0xFF010203; });
        for (const QVariant &dot : _page->accents())
            QVERIFY(!dot.toMap().value(QStringLiteral("selected")).toBool());
    }

    // Sliders store snapped values; a change reaches the page at once.
    void slidersStoreSnappedValues()
    {
        QSignalSpy changed(_page.get(), &AppearanceState::changed);
        _page->setTextScale(0.8 + 3 * 0.1);
        // Compared with == because QCOMPARE allows doubles a small difference and would miss a
        // wrong last bit.
        QVERIFY(_state->settings().textScale == 1.1);
        QCOMPARE(_page->textScaleText(), QStringLiteral("110%"));
        // 9.2 is 4.6 steps of two, which rounds to 5 steps and is stored as 10.
        _page->setBubbleRadius(9.2);
        QCOMPARE(_state->settings().bubbleRadius, 10.0);
        QVERIFY(changed.size() >= 2);
        // The radius was changed last, so once it is on disk the text scale is there as well and
        // the next check need not wait.
        QTRY_COMPARE(savedFile().value(QStringLiteral("bubble_radius")).toDouble(), 10.0);
        QCOMPARE(savedFile().value(QStringLiteral("text_scale")).toDouble(), 1.1);
    }

    void themeAndEnterToSend()
    {
        _page->setTheme(QStringLiteral("dark"));
        QCOMPARE(_state->settings().theme, ThemeMode::dark);
        QCOMPARE(_page->theme(), QStringLiteral("dark"));
        // Dark is set beforehand so that an ignored name can be told from one that falls back to
        // another mode.
        _page->setTheme(QStringLiteral("purple"));
        QCOMPARE(_state->settings().theme, ThemeMode::dark);
        _page->setTheme(QStringLiteral("system"));
        QCOMPARE(_state->settings().theme, ThemeMode::system);
        _page->setEnterToSend(false);
        QCOMPARE(_state->settings().enterToSend, false);
        QCOMPARE(_page->enterToSend(), false);
    }

    // A preset writes only the name; "custom" and unknown names are not presets.
    void presetKeepsTheCustomPicture()
    {
        // A picture is picked first so that there is a remembered file the preset could wrongly
        // clear.
        pick(picture(QStringLiteral("mine.png")));
        const std::optional<QString> file = _state->settings().wallpaperFile;
        QVERIFY(file);
        _page->chooseWallpaper(QStringLiteral("sky"));
        QCOMPARE(_state->settings().wallpaper, QStringLiteral("sky"));
        QCOMPARE(_state->settings().wallpaperFile, file);
        QVERIFY(QFileInfo::exists(*file));
        const QVariantMap custom = tile(QStringLiteral("custom"));
        QCOMPARE(custom.value(QStringLiteral("file")).toString(), *file);
        QVERIFY(custom.value(QStringLiteral("fileExists")).toBool());
        QVERIFY(!custom.value(QStringLiteral("selected")).toBool());
        QVERIFY(tile(QStringLiteral("sky")).value(QStringLiteral("selected")).toBool());
        // Even with a picture remembered, "custom" is refused here, so both calls leave "sky" in
        // place.
        _page->chooseWallpaper(QStringLiteral("custom"));
        _page->chooseWallpaper(QStringLiteral("nonsense"));
        QCOMPARE(_state->settings().wallpaper, QStringLiteral("sky"));
    }

    // Tiles show the colours of the theme shown; a vanished picture shows the flat tile.
    void tilesFollowTheTheme()
    {
        // Fetches the tile on each call, so the same lambda gives the light colour before
        // setDark() and the dark one after it.
        const auto firstColour = [this](const QString &name) {
            return tile(name).value(QStringLiteral("colors")).toList().first().value<QColor>().rgba();
        };
        QCOMPARE(_page->wallpapers().size(), 7);
        QCOMPARE(firstColour(QStringLiteral("sky")), QRgb(0xFFBFDCF5));
        // The spy starts just before the switch, so it counts the signals of setDark() alone:
        // exactly one.
        QSignalSpy tiles(_page.get(), &AppearanceState::wallpapersChanged);
        _page->setDark(true);
        QCOMPARE(tiles.size(), 1);
        QCOMPARE(firstColour(QStringLiteral("sky")), QRgb(0xFF0F1B2D));
        QCOMPARE(tile(QStringLiteral("plain")).value(QStringLiteral("colors")).toList().size(), 3);
        // Written directly because a pick of a missing file would be refused, as failedPicks()
        // shows.
        _state->updateSettingsDetached([this](Settings &s) {
            s.wallpaper = QStringLiteral("custom");
            s.wallpaperFile = _pictures.filePath(QStringLiteral("gone.jpg"));
        });
        const QVariantMap custom = tile(QStringLiteral("custom"));
        // The tile stays selected although its file is gone; "fileExists" tells the view
        // separately that there is nothing to draw.
        QVERIFY(custom.value(QStringLiteral("selected")).toBool());
        QVERIFY(!custom.value(QStringLiteral("fileExists")).toBool());
        QCOMPARE(custom.value(QStringLiteral("label")).toString(), QStringLiteral("wallpaper_custom"));
    }

    void cancelledPickChangesNothing()
    {
        pick(std::nullopt);
        QCOMPARE(_state->settings().wallpaper, QStringLiteral("doodle"));
        QVERIFY(!_state->settings().wallpaperFile);
        QVERIFY(copies().isEmpty());
        // Cancelling is not an error, so no message appears.
        QVERIFY(_host.snacks.isEmpty());
    }

    // Each pick is copied under a name of the time; the previous copy goes, a file elsewhere stays.
    void picksReplaceTheirCopies()
    {
        // The PNG bytes under a ".JPEG" name show that the extension is taken from the name and
        // only put in lower case.
        pick(picture(QStringLiteral("Photo.JPEG")));
        QCOMPARE(copies(), QStringList{QStringLiteral("wp_1767225600000.jpeg")});
        QCOMPARE(_state->settings().wallpaper, QStringLiteral("custom"));
        const QString first = *_state->settings().wallpaperFile;
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("wp_1767225600000.jpeg"));
        QTRY_COMPARE(savedFile().value(QStringLiteral("wallpaper_file")).toString(), first);

        // Five milliseconds are enough for a new name: the copy ends in 005 instead of 000.
        _f.clock.advance(5);
        pick(picture(QStringLiteral("next")));
        QCOMPARE(copies(), QStringList{QStringLiteral("wp_1767225600005.jpg")});
        QVERIFY(!QFileInfo::exists(first));

        // A remembered path outside the wallpaper folder is never deleted.
        const QString outside = picture(QStringLiteral("outside.png"));
        // This also makes the settings forget the copy ending in 005. The next pick therefore has
        // no reason to remove it, and two copies remain at the end.
        _state->updateSettingsDetached([outside](Settings &s) { s.wallpaperFile = outside; });
        _f.clock.advance(5);
        pick(picture(QStringLiteral("third.png")));
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(copies(), (QStringList{QStringLiteral("wp_1767225600005.jpg"), QStringLiteral("wp_1767225600010.png")}));
        QVERIFY(_host.snacks.isEmpty());
    }

    // Failures are thrown to the page's guard; the settings stay and nothing is copied.
    void failedPicks_data()
    {
        // "failure" picks the set-up in the test body; "shown" is the key of the message,
        // translated before it is compared.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not a picture") << "not a picture" << "error_image_unreadable";
        QTest::newRow("the folder cannot be made") << "no folder" << "error_generic";
        QTest::newRow("the file is gone") << "gone" << "error_image_unreadable";
    }
    void failedPicks()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shown);
        QString chosen = picture(QStringLiteral("fine.png"));
        if (failure == u"not a picture")
            chosen = avatar_samples::writeFile(_pictures.filePath(QStringLiteral("notes.png")), "just text");
        else if (failure == u"gone")
            chosen = _pictures.filePath(QStringLiteral("missing.png"));
        else
            avatar_samples::writeFile(QDir(_f.dir.path()).filePath(QStringLiteral("wallpaper")), "a file in the way");
        // A copy by value, so the comparison below is with the settings as they were before the
        // attempt.
        const Settings before = _state->settings();
        _picks.push_back(chosen);
        // Returns without waiting for the outcome, so the test waits for the message instead.
        _page->pickWallpaperFile();
        QTRY_COMPARE(_host.snacks.size(), 1);
        // The leading :: is needed: inside a QObject class the plain name would mean QObject::tr.
        QCOMPARE(_host.snacks.first(), ::tr(shown));
        QCOMPARE(_state->settings().wallpaper, before.wallpaper);
        QCOMPARE(_state->settings().wallpaperFile, before.wallpaperFile);
        QVERIFY(copies().isEmpty());
    }

    // A page closed while the dialog is open shows nothing when the pick comes back.
    void pageClosedDuringThePick()
    {
        auto dialog = std::make_shared<Completion<std::optional<QString>>>();
        // A page of its own, whose picker stays suspended until the test answers, so it can be
        // destroyed in the middle of a pick.
        auto page = std::make_unique<AppearanceState>(*_state, [dialog]() { return awaitDialog(dialog); });
        page->pickWallpaperFile();
        page.reset();
        // The file does not exist, which on a living page would bring a message. Silence therefore
        // shows that the result was dropped.
        dialog->setValue(QStringLiteral("/nowhere/unreadable.png"));
        // Any work started in the thread pool has to end first; processing events then delivers
        // what it posted back, so a late message would be caught.
        QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
        QCoreApplication::processEvents();
        QVERIFY(_host.snacks.isEmpty());
        QCOMPARE(_state->settings().wallpaper, QStringLiteral("doodle"));
    }
};
VARNEL_TEST(TestAppearanceState)

#include "test_appearance_state.moc"
