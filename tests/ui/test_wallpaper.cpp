// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "chat_view_window.h"
#include "colour_compare.h"

#include "repo/messenger_repository.h"
#include "ui/engine_setup.h"
#include "ui/theme/chat_palette.h"
#include "ui/theme/wallpaper_pattern.h"
#include "ui/theme/wallpaper_presets.h"
#include "ui/theme/wallpaper_tiles.h"

#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The pixels of a picture whose alpha differs from transparent.
int coveredPixels(const QImage &image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return covered;
}

// The smallest horizontal shift under which a band of rows repeats, or 0.
int horizontalPeriod(const QImage &image, int top, int rows, int maxShift)
{
    // Shifts below 8 are not tried. A picture of one flat colour therefore reports 8, so a caller
    // expecting a larger period also notices when no pattern was drawn.
    for (int shift = 8; shift <= maxShift && shift < image.width(); ++shift) {
        bool repeats = true;
        for (int y = top; y < top + rows && repeats; ++y) {
            // Compares each pixel with the one shift to its right for as long as both lie in the
            // picture: at width 600 and shift 260 that is x from 0 to 339. The first mismatch ends
            // both loops.
            for (int x = 0; x + shift < image.width() && repeats; ++x)
                repeats = image.pixel(x, y) == image.pixel(x + shift, y);
        }
        if (repeats)
            return shift;
    }
    return 0;
}

// A wallpaper of the palette in a window of its own.
struct WallpaperWindow
{
    // Members are destroyed in reverse order: the root item first, then the window that shows it,
    // and the engine last, because the item was created by it and still uses it.
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;

    // Builds the item from QML text, puts it in the window and waits until the window is exposed.
    // Returns false when the QML does not compile, its root is no item or the window does not
    // appear, so callers wrap it in QVERIFY before touching root.
    bool show(const QString &qml, const QVariantMap &properties, QSize size)
    {
        setUpEngine(*engine);
        QQmlComponent component(engine.get());
        component.setData(qml.toUtf8(), QUrl(u"qrc:/test/WallpaperTest.qml"_s));
        // Initial properties are set before creation completes, which is what lets the QML declare
        // required properties such as chatPalette.
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!root) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        window->resize(size);
        // Only the visual parent is set, so that the item is drawn in this window; the unique_ptr
        // goes on owning it.
        root->setParentItem(window->contentItem());
        root->setSize(size);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Searches below root, so root itself is not found by its name; gives null when no item
    // matches.
    QQuickItem *item(const QString &name) const { return findInVisualTree(root.get(), name); }
    QImage grab() const { return window->grabWindow(); }
};

const QString oneWallpaper = u"import Varnel.Ui\nChatWallpaper {}"_s;

// One flat colour in a lossless format: however the wallpaper scales or crops the 64 × 48 picture,
// each sampled point should show that same colour.
QString writePicture(const QTemporaryDir &dir, const QString &name, QColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// For the picture colour (64, 160, 224) this gives about (38, 96, 134), which is what a dark theme
// has to show over a picture.
QColor darkened(QColor c)
{
    // 40 % black over the colour.
    return QColor::fromRgbF(c.redF() * 0.6f, c.greenF() * 0.6f, c.blueF() * 0.6f);
}

} // namespace

// Calls WallpaperTiles directly, without a window: first the renderer, then the shared cache in
// front of it.
class TestWallpaperTiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeFollowsTheDensity_data()
    {
        QTest::addColumn<int>("density100");
        QTest::addColumn<int>("side");
        QTest::newRow("1") << 100 << 260;
        // The side is 260 × density100 / 100, here 260 × 1.25 = 325.
        QTest::newRow("1.25") << 125 << 325;
        QTest::newRow("1.5") << 150 << 390;
        QTest::newRow("2") << 200 << 520;
    }
    void sizeFollowsTheDensity()
    {
        QFETCH(int, density100);
        QFETCH(int, side);
        const QImage tile = WallpaperTiles::render(0xFF336699, density100);
        QCOMPARE(tile.size(), QSize(side, side));
        QCOMPARE(tile.devicePixelRatio(), density100 / 100.0);
        // Drawn at the device pixel ratio, it spans the logical tile.
        QCOMPARE(tile.deviceIndependentSize(), QSizeF(260, 260));
    }

    // The same seed every time: two renderings agree byte for byte, and another colour changes
    // only the colour, never where the doodles are.
    void renderingIsDeterministic()
    {
        const QImage first = WallpaperTiles::render(0x80FFFFFF, 100);
        const QImage second = WallpaperTiles::render(0x80FFFFFF, 100);
        // The bytes can only be compared in a meaningful way when both images have the same pixel
        // layout, so the format is checked first. The raw views below copy nothing and rely on
        // both images staying alive.
        QCOMPARE(first.format(), second.format());
        QCOMPARE(QByteArray::fromRawData(reinterpret_cast<const char *>(first.constBits()), first.sizeInBytes()),
                 QByteArray::fromRawData(reinterpret_cast<const char *>(second.constBits()), second.sizeInBytes()));

        // This colour is opaque and the first is half transparent, so alpha values differ by
        // design. Only covered or not covered is compared, pixel by pixel.
        const QImage other = WallpaperTiles::render(0xFF102030, 100);
        int differentCover = 0;
        for (int y = 0; y < first.height(); ++y) {
            for (int x = 0; x < first.width(); ++x)
                differentCover += (qAlpha(first.pixel(x, y)) > 0) != (qAlpha(other.pixel(x, y)) > 0) ? 1 : 0;
        }
        QCOMPARE(differentCover, 0);
    }

    // Sixteen doodles in the colour, one per cell: each 65-px cell holds some, and nothing else.
    void everyCellHasItsDoodle()
    {
        const QColor colour(0x20, 0x80, 0x40);
        const QImage tile = WallpaperTiles::render(colour.rgba(), 100);
        const int covered = coveredPixels(tile);
        // The limits are 640 and 22533 pixels: enough for 16 doodles of 40 pixels each, and less
        // than a third of the tile, so a filled background fails.
        QVERIFY2(covered > 16 * 40 && covered < 260 * 260 / 3, qPrintable(QString::number(covered)));
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                // 4 × 65 = 260, so the sixteen cells cover the tile with nothing left over.
                const QImage cell = tile.copy(column * 65, row * 65, 65, 65);
                QVERIFY2(coveredPixels(cell) > 20, qPrintable(u"cell %1,%2"_s.arg(row).arg(column)));
            }
        }
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                const QColor pixel = tile.pixelColor(x, y);
                // Partly transparent pixels are left out, since a premultiplied format cannot give
                // back their exact colour after rounding.
                if (pixel.alpha() == 255)
                    QCOMPARE_COLOUR(pixel, colour);
            }
        }
    }

    // One rendering per colour and density for the whole run.
    void tilesAreCachedByColourAndDensity()
    {
        // The cache is shared by the whole run, so counts are taken relative to before. The
        // colours used here must not have been asked for earlier in the run, or a tile would come
        // from the cache and the counts would fall short.
        WallpaperTiles &tiles = WallpaperTiles::instance();
        const int before = tiles.renderCount();
        const QImage first = tiles.tile(0xFF010203, 1.0);
        QCOMPARE(tiles.renderCount(), before + 1);
        // Copies of a QImage that share their data have the same cacheKey, so equal keys show that
        // the stored image came back and not an equal new one.
        QCOMPARE(tiles.tile(0xFF010203, 1.0).cacheKey(), first.cacheKey());
        // round(100.4) is still 100.
        QCOMPARE(tiles.tile(0xFF010203, 1.004).cacheKey(), first.cacheKey());
        QCOMPARE(tiles.renderCount(), before + 1);

        // A new density and a new colour each need a rendering, which with the first one makes
        // three.
        QCOMPARE(tiles.tile(0xFF010203, 1.5).width(), 390);
        QCOMPARE(tiles.tile(0xFF010204, 1.0).width(), 260);
        QCOMPARE(tiles.renderCount(), before + 3);
    }
};

// Shows ChatWallpaper in a real window and judges it by its grabbed pixels and by the state of the
// items inside it. Pictures are written to _dir, which all the cases share.
class TestWallpaperView : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    // Two wallpapers of one colour (the chat and a preview) share one rendering.
    void twoWallpapersOfOneColourRenderOnce()
    {
        ChatColors palette = ChatColors::builtInLight();
        // A colour of its own, so that no tile cached by another test can hide a rendering.
        palette.patternColor = QColor(0x12, 0x34, 0x56, 0x78);
        const int before = WallpaperTiles::instance().renderCount();
        WallpaperWindow shown;
        QVERIFY(shown.show(u"import QtQuick\nimport Varnel.Ui\nRow {\n"
                           u"    required property var chatPalette\n"
                           u"    ChatWallpaper { objectName: \"left\"; width: 150; height: 300; chatPalette: parent.chatPalette }\n"
                           u"    ChatWallpaper { objectName: \"right\"; width: 150; height: 300; chatPalette: parent.chatPalette }\n"
                           u"}"_s,
                           {{u"chatPalette"_s, QVariant::fromValue(palette)}}, {300, 300}));
        auto *left = shown.item(u"left"_s)->findChild<WallpaperPattern *>();
        auto *right = shown.item(u"right"_s)->findChild<WallpaperPattern *>();
        QVERIFY(left && right);
        // Both sides must have their tile before the count is read; otherwise a second rendering
        // still to come would be missed.
        QTRY_VERIFY(left->tilePixels() > 0 && right->tilePixels() > 0);
        QCOMPARE(WallpaperTiles::instance().renderCount(), before + 1);
    }

    // The parts each palette shows, at points of a 300 × 300 grab.
    void layersFollowThePalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<QString>("file"); // "picture", "missing" or none
        QTest::newRow("light gradient") << false << false << QString();
        QTest::newRow("dark gradient") << true << false << QString();
        QTest::newRow("light doodles") << false << true << QString();
        QTest::newRow("dark doodles") << true << true << QString();
        QTest::newRow("light picture") << false << true << u"picture"_s;
        QTest::newRow("dark picture") << true << true << u"picture"_s;
        QTest::newRow("light missing file") << false << true << u"missing"_s;
        QTest::newRow("dark missing file") << true << true << u"missing"_s;
    }
    void layersFollowThePalette()
    {
        QFETCH(bool, dark);
        QFETCH(bool, pattern);
        QFETCH(QString, file);
        ChatColors palette = dark ? ChatColors::builtInDark() : ChatColors::builtInLight();
        // Three pure colours let each corner tell which end of the gradient it shows. A blend of
        // two neighbouring ones never reaches white, so white pixels can be counted as doodles.
        palette.wallpaper = {QColor(0xFF, 0x00, 0x00), QColor(0x00, 0xFF, 0x00), QColor(0x00, 0x00, 0xFF)};
        palette.patternOn = pattern;
        palette.patternColor = QColor(0xFF, 0xFF, 0xFF);
        const QColor pictureColour(0x40, 0xA0, 0xE0);
        if (file == u"picture")
            palette.wallpaperFile = writePicture(_dir, u"wall.png"_s, pictureColour);
        else if (file == u"missing")
            palette.wallpaperFile = _dir.filePath(u"not-there.png"_s);

        WallpaperWindow shown;
        QVERIFY(shown.show(oneWallpaper, {{u"chatPalette"_s, QVariant::fromValue(palette)}, {u"darkTheme"_s, dark}},
                           {300, 300}));
        auto *patternItem = shown.root->findChild<WallpaperPattern *>();
        QVERIFY(patternItem);
        // Naming a picture file hides the doodles even when patternOn is set, and a file that
        // cannot be loaded hides them just the same.
        QCOMPARE(patternItem->isVisible(), pattern && file.isEmpty());
        // The grab is in device pixels; the points below are logical.
        const double ratio = shown.window->effectiveDevicePixelRatio();
        // At a ratio of 1.5 the grab is 450 pixels wide and the logical point 297 becomes
        // int(445.5) = 445.
        const auto at = [ratio](int x, int y) { return QPoint(int(x * ratio), int(y * ratio)); };
        QCOMPARE(shown.item(u"wallpaperDarkLayer"_s)->isVisible(), dark && !file.isEmpty());

        if (file == u"picture") {
            const QColor expected = dark ? darkened(pictureColour) : pictureColour;
            // Grabs again until the picture has loaded. The corners are then checked as well,
            // because a 4:3 picture merely fitted into the square would leave bands at the top and
            // bottom.
            QTRY_VERIFY(nearlyEqual(shown.grab().pixelColor(at(150, 150)), expected, 2));
            const QImage grab = shown.grab();
            QVERIFY(nearlyEqual(grab.pixelColor(at(2, 2)), expected, 2));
            QVERIFY(nearlyEqual(grab.pixelColor(at(297, 297)), expected, 2));
        } else if (file == u"missing") {
            // The fallback for a missing file is the first wallpaper colour over the whole area,
            // not the gradient, hence one expected colour for three points on the diagonal.
            const QColor expected = dark ? darkened(palette.wallpaper[0]) : palette.wallpaper[0];
            // Either of the two picture items may be the one that tried to load the file, so an
            // error on one of them is enough.
            QTRY_VERIFY(shown.item(u"wallpaperPicture0"_s)->property("status").toInt() == 3 // Image.Error
                        || shown.item(u"wallpaperPicture1"_s)->property("status").toInt() == 3);
            const QImage grab = shown.grab();
            for (const QPoint p : {at(2, 2), at(150, 150), at(297, 297)})
                QVERIFY(nearlyEqual(grab.pixelColor(p), expected, 2));
        } else {
            const QImage grab = shown.grab();
            // Diagonal, top left to bottom right through the three colours.
            QVERIFY2(nearlyEqual(grab.pixelColor(at(0, 0)), palette.wallpaper[0], 8), qPrintable(argbText(grab.pixelColor(at(0, 0)))));
            QVERIFY(nearlyEqual(grab.pixelColor(at(299, 299)), palette.wallpaper[2], 8));
            // The other two corners lie halfway along the diagonal, so both show the middle
            // colour.
            QVERIFY(nearlyEqual(grab.pixelColor(at(299, 0)), palette.wallpaper[1], 8));
            QVERIFY(nearlyEqual(grab.pixelColor(at(0, 299)), palette.wallpaper[1], 8));
            int white = 0;
            for (int y = 0; y < grab.height(); ++y) {
                for (int x = 0; x < grab.width(); ++x)
                    white += grab.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
            }
            // Works in both directions: doodles must give more than 100 white pixels, and a bare
            // gradient must not.
            QCOMPARE(white > 100, pattern);
        }
    }

    // A changed file keeps the old picture on screen until the new one is decoded.
    void aNewPictureReplacesTheOldOnceReady()
    {
        ChatColors palette = ChatColors::builtInLight();
        palette.wallpaperFile = writePicture(_dir, u"first.png"_s, QColor(0xC0, 0x20, 0x20));
        WallpaperWindow shown;
        QVERIFY(shown.show(oneWallpaper, {{u"chatPalette"_s, QVariant::fromValue(palette)}, {u"darkTheme"_s, false}},
                           {200, 200}));
        const double ratio = shown.window->effectiveDevicePixelRatio();
        const QPoint middle(int(100 * ratio), int(100 * ratio));
        QTRY_VERIFY(nearlyEqual(shown.grab().pixelColor(middle), QColor(0xC0, 0x20, 0x20), 2));
        // Remembers which picture item is on show, so that the swap can be told by identity and
        // not by colour alone.
        auto *first = shown.root->property("shownPicture").value<QQuickItem *>();
        QVERIFY(first);

        palette.wallpaperFile = writePicture(_dir, u"second.png"_s, QColor(0x20, 0x20, 0xC0));
        // No events are processed between this and the comparison below, so that comparison sees
        // the state before a picture loaded in the background could take over.
        shown.root->setProperty("chatPalette", QVariant::fromValue(palette));
        // Until the other picture is ready the first one is what shows.
        QCOMPARE(shown.root->property("shownPicture").value<QQuickItem *>(), first);
        QTRY_VERIFY(nearlyEqual(shown.grab().pixelColor(middle), QColor(0x20, 0x20, 0xC0), 2));
        // The new picture has to appear in the other item; loading it into the first would have
        // blanked the old one meanwhile.
        QVERIFY(shown.root->property("shownPicture").value<QQuickItem *>() != first);
    }

    // One tile spans 260 logical pixels: 260 device pixels at 1, 390 at a scale factor of 1.5
    // (the "ui_scaled" run).
    void patternRepeatsEvery260LogicalPixels()
    {
        ChatColors palette = ChatColors::builtInLight();
        palette.patternOn = true;
        palette.patternColor = QColor(0x00, 0x00, 0x00);
        // Three equal colours make the gradient flat, so nothing but the doodles can set or break
        // the period.
        palette.wallpaper = {QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)};
        WallpaperWindow shown;
        QVERIFY(shown.show(oneWallpaper, {{u"chatPalette"_s, QVariant::fromValue(palette)}, {u"darkTheme"_s, false}},
                           {600, 300}));
        const double ratio = shown.window->effectiveDevicePixelRatio();
        auto *patternItem = shown.root->findChild<WallpaperPattern *>();
        QTRY_VERIFY(patternItem->tilePixels() > 0);
        const QImage grab = shown.grab();
        // The search below stops at a shift of 600, so this works up to a ratio of about 2.3; at 2
        // the period is 520.
        const int expected = int(std::lround(260 * ratio));
        QCOMPARE(patternItem->tilePixels(), expected);
        QCOMPARE(horizontalPeriod(grab, 0, grab.height(), 600), expected);
        // Makes sure the scaled run really was scaled: at a ratio of 1 the checks above would pass
        // with 260.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"1.5")
            QCOMPARE(expected, 390);
    }
};

VARNEL_TEST(TestWallpaperTiles)
VARNEL_TEST(TestWallpaperView)
#include "test_wallpaper.moc"
