// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "test_avatar_editor_samples.h"

#include "ui/photo_viewer/picture_decoding.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A picture whose every pixel differs from its neighbours, so a tile cut one pixel off shows.
QImage numbered(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red and green repeat every 256 pixels, so blue carries the 256-pixel block: (300, 260) gives
    // red 44, green 4 and blue 1 + 16 = 17, while (44, 4) has the same red and green but blue 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + y / 256 * 16) % 256));
    return image;
}

} // namespace

// Checks cutIntoTiles alone on generated pictures, then decodePicture on files written to _dir,
// which lasts as long as the test object and is deleted with it.
class TestViewerPictures : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

private Q_SLOTS:
    void tilesCoverThePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("tiles");
        QTest::newRow("one pixel") << QSize(1, 1) << 512 << 1;
        QTest::newRow("exactly one tile") << QSize(512, 512) << 512 << 1;
        QTest::newRow("one pixel over") << QSize(513, 300) << 512 << 2;
        // 1300 needs three columns (512, 512, 276) and 1100 three rows (512, 512, 76).
        QTest::newRow("ragged edges") << QSize(1300, 1100) << 512 << 9;
        // Four columns for 7 and three rows for 5, the last of each only one pixel across.
        QTest::newRow("tiny tiles") << QSize(7, 5) << 2 << 12;
    }
    // Every pixel is in one tile; each tile carries one pixel of each neighbour and no more.
    void tilesCoverThePicture()
    {
        QFETCH(QSize, size);
        QFETCH(int, side);
        QFETCH(int, tiles);
        const QImage picture = numbered(size.width(), size.height());
        const QList<PictureTile> cut = cutIntoTiles(picture, side);
        QCOMPARE(cut.size(), tiles);
        std::vector<int> covered(size_t(size.width() * size.height()), 0);
        for (const PictureTile &tile : cut) {
            // Has to come before the counting, since an area outside the picture would index past
            // the end of covered.
            QVERIFY(picture.rect().contains(tile.area));
            for (int y = tile.area.top(); y <= tile.area.bottom(); ++y)
                for (int x = tile.area.left(); x <= tile.area.right(); ++x)
                    ++covered[size_t(y * size.width() + x)];
            // The offset is where the area starts inside the tile's image, so subtracting it gives
            // the image's place in the picture. For 513 × 300, a second area starting at x = 512
            // has its image start at 511 and an offset of (1, 0).
            const QRect padded(tile.area.topLeft() - tile.offset, tile.image.size());
            QCOMPARE(padded, tile.area.adjusted(-1, -1, 1, 1).intersected(picture.rect()));
            QCOMPARE(tile.image, picture.copy(padded));
        }
        // A count of 0 would be a gap between tiles, 2 an overlap.
        QVERIFY(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
    }

    void decodesToFit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("decoded");
        const QByteArray png = avatar_samples::encoded(avatar_samples::photo(800, 500), "PNG");
        const QByteArray jpeg = avatar_samples::encoded(avatar_samples::photo(300, 200), "JPEG");
        // The smaller ratio wins: 480 / 800 = 0.6 against 584 / 500, and 500 × 0.6 = 300.
        QTest::newRow("the view's size") << png << QSize(480, 584) << QSize(800, 500) << QSize(480, 300);
        QTest::newRow("never enlarged") << png << QSize(4096, 4096) << QSize(800, 500) << QSize(800, 500);
        // Width decides: 100 / 800 = 0.125, and 500 × 0.125 = 62.5 rounds up to 63.
        QTest::newRow("a narrow bound") << png << QSize(100, 1000) << QSize(800, 500) << QSize(100, 63);
        QTest::newRow("a tall bound") << png << QSize(2000, 50) << QSize(800, 500) << QSize(80, 50);
        // Stored 300 × 200, shown upright 200 × 300.
        QTest::newRow("turned upright") << avatar_samples::withOrientation(jpeg, 6) << QSize(100, 100) << QSize(200, 300)
                                        << QSize(67, 100);
        // The bound exceeds the upright size on both sides, so only the turn is applied.
        QTest::newRow("turned, not scaled") << avatar_samples::withOrientation(jpeg, 6) << QSize(1000, 1000)
                                            << QSize(200, 300) << QSize(200, 300);
    }
    // Decoded no larger than the bound, upright, and cut into tiles of the decoded picture.
    void decodesToFit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, bound);
        QFETCH(QSize, natural);
        QFETCH(QSize, decoded);
        const QString path = avatar_samples::writeFile(_dir.filePath(u"picture"_s), bytes);
        const DecodedPicture picture = decodePicture(path, bound, 64);
        QCOMPARE(picture.natural, natural);
        QCOMPARE(picture.size, decoded);
        // last() needs a list that is not empty. The final tile has to end at the lower right
        // corner; QRect's bottomRight is inclusive, so 480 × 300 ends at (479, 299).
        QVERIFY(!picture.tiles.isEmpty());
        const PictureTile &last = picture.tiles.last();
        QCOMPARE(last.area.bottomRight(), QPoint(decoded.width() - 1, decoded.height() - 1));
    }

    void unreadableFilesDecodeToNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a picture") << QByteArray("just some text, no picture at all");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableFilesDecodeToNothing()
    {
        QFETCH(QByteArray, bytes);
        const QString path = avatar_samples::writeFile(_dir.filePath(u"broken"_s), bytes);
        const DecodedPicture picture = decodePicture(path, QSize(500, 500), 64);
        QVERIFY(picture.size.isEmpty());
        QVERIFY(picture.tiles.isEmpty());
        // A path that was never written gives the same empty result as an unreadable file.
        QVERIFY(decodePicture(_dir.filePath(u"absent"_s), QSize(500, 500), 64).size.isEmpty());
    }
};

VARNEL_TEST(TestViewerPictures)
#include "test_viewer_pictures.moc"
