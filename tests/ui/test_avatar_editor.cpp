// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_ui_host.h"
#include "test_avatar_editor_samples.h"
#include "test_registry.h"

#include "core/errors.h"
#include "i18n.h"
#include "ui/settings/avatar_editor_crop.h"
#include "ui/settings/avatar_editor_image.h"
#include "ui/settings/avatar_editor_state.h"

#include <QAtomicInt>
#include <QDir>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <cmath>

namespace {

// The crop's promises: the scale in range and the square covered.
QString brokenInvariant(const AvatarCrop &crop)
{
    // Returns an empty string when the promises hold, otherwise a text for the failure message.
    // The small margins here and below absorb rounding in floating point.
    const double eps = 1e-9;
    if (crop.scale() < crop.minScale() - eps || crop.scale() > crop.maxScale() + eps)
        return QStringLiteral("scale %1 outside [%2, %3]").arg(crop.scale()).arg(crop.minScale()).arg(crop.maxScale());
    // The offset is where the picture's top left corner lies in the square. Above 0 it would leave
    // a gap at the left or the top.
    const QPointF o = crop.offset();
    if (o.x() > eps || o.y() > eps)
        return QStringLiteral("offset (%1, %2) above 0").arg(o.x()).arg(o.y());
    // The far edge, offset plus scaled size, must reach the square's side. For 1000 × 500 at scale
    // 0.976 in a 488 square the picture is 976 wide, so x may go down to 488 - 976 = -488.
    if (o.x() < crop.side() - crop.imageWidth() * crop.scale() - 1e-6
        || o.y() < crop.side() - crop.imageHeight() * crop.scale() - 1e-6)
        return QStringLiteral("offset (%1, %2) uncovers the square").arg(o.x()).arg(o.y());
    return {};
}

// The tolerance is wide because JPEG changes colours slightly.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

// A crop as the editor first shows it: the picture at its smallest scale, centred in the square
// that fits the room.
AvatarCrop laidOut(double w, double h, QSizeF room)
{
    AvatarCrop crop(w, h);
    crop.layout(AvatarCrop::sideFor(room));
    return crop;
}

} // namespace

// The crop's arithmetic, checked against worked examples and a random walk of input.
class TestAvatarEditorCrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows agree with the shorter side of the room less 32, held between 88 and 488: 300 gives
    // 268, 120 gives exactly 88, 50 would give 18 and is raised to 88, and 600 would give 568 and
    // is cut to 488.
    void squareFollowsTheRoom_data()
    {
        QTest::addColumn<QSizeF>("room");
        QTest::addColumn<double>("side");
        QTest::newRow("600 x 700") << QSizeF(600, 700) << 488.0;
        QTest::newRow("wide and low") << QSizeF(1200, 300) << 268.0;
        QTest::newRow("tiny") << QSizeF(100, 50) << 88.0;
        QTest::newRow("huge") << QSizeF(3000, 2000) << 488.0;
        QTest::newRow("exactly the lower clamp") << QSizeF(120, 400) << 88.0;
    }
    void squareFollowsTheRoom()
    {
        QFETCH(QSizeF, room);
        QFETCH(double, side);
        QCOMPARE(AvatarCrop::sideFor(room), side);
    }

    // In a 488 square: the scale range, the files saved at both ends and the slider.
    void workedExamples_data()
    {
        // The smallest scale makes the shorter side fill the square: 488 / 500 = 0.976. The
        // largest is the lower of 488 / 64 = 7.625, where 64 source pixels fill the square, and
        // eight times the smallest. The saved side is the number of source pixels across the
        // square, held between 64 and 512.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("minScale");
        QTest::addColumn<double>("maxScale");
        QTest::addColumn<int>("savedAtMin");
        QTest::addColumn<int>("savedAtMax");
        QTest::addColumn<bool>("sliderEnabled");
        QTest::newRow("1000 x 500") << QSize(1000, 500) << 0.976 << 7.625 << 500 << 64 << true;
        QTest::newRow("100 x 100") << QSize(100, 100) << 4.88 << 7.625 << 100 << 64 << true;
        // Filling the square takes 488 / 40 = 12.2, already above 7.625. The largest scale is
        // raised to the smallest, which leaves no range and a disabled slider, and the 40 source
        // pixels are saved as 64.
        QTest::newRow("40 x 40") << QSize(40, 40) << 12.2 << 12.2 << 64 << 64 << false;
        // Eight times the smallest scale comes before 64 source pixels.
        QTest::newRow("2048 x 1536") << QSize(2048, 1536) << 488.0 / 1536 << 8 * 488.0 / 1536 << 512 << 192 << true;
        QTest::newRow("300 x 400") << QSize(300, 400) << 488.0 / 300 << 7.625 << 300 << 64 << true;
        // Both limits at work: at the smallest scale 4000 source pixels are cut to 512, while
        // eight times closer 4000 / 8 = 500 fit and are kept.
        QTest::newRow("4000 x 4000 stays under 512") << QSize(4000, 4000) << 0.122 << 0.976 << 512 << 500 << true;
    }
    void workedExamples()
    {
        QFETCH(QSize, picture);
        QFETCH(double, minScale);
        QFETCH(double, maxScale);
        QFETCH(int, savedAtMin);
        QFETCH(int, savedAtMax);
        QFETCH(bool, sliderEnabled);
        AvatarCrop crop = laidOut(picture.width(), picture.height(), QSizeF(600, 700));
        QCOMPARE(crop.side(), 488.0);
        QCOMPARE(crop.minScale(), minScale);
        QCOMPARE(crop.maxScale(), maxScale);
        QCOMPARE(crop.scale(), minScale);
        QCOMPARE(crop.outputSide(), savedAtMin);
        QCOMPARE(crop.sliderEnabled(), sliderEnabled);
        // The slider starts at 0, the smallest scale. Where there is no range it must still read 0
        // after being set to 1, which the last comparison checks.
        QCOMPARE(crop.sliderValue(), 0.0);
        crop.setSlider(1);
        QCOMPARE(crop.scale(), maxScale);
        QCOMPARE(crop.outputSide(), savedAtMax);
        QCOMPARE(crop.sliderValue(), sliderEnabled ? 1.0 : 0.0);
        QVERIFY2(brokenInvariant(crop).isEmpty(), qPrintable(brokenInvariant(crop)));
    }

    void firstLayoutCentresThePicture()
    {
        const AvatarCrop crop = laidOut(1000, 500, QSizeF(600, 700));
        // The scaled picture is 976 × 488, so x starts at (488 - 976) / 2 = -244 and y has no
        // play. In source pixels the square is 488 / 0.976 = 500 wide, from 250 to 750.
        QCOMPARE(crop.offset(), QPointF((488 - 1000 * 0.976) / 2, 0));
        const QRectF source = crop.sourceSquare();
        QCOMPARE(source.center(), QPointF(500, 250));
        QCOMPARE(source.width(), 500.0);
    }

    // At the smallest scale scrolling down is at the bound; up zooms by 1.1 about the pointer.
    void wheelSign()
    {
        AvatarCrop crop = laidOut(1000, 500, QSizeF(600, 700));
        const AvatarCrop start = crop;
        // The pointer is off the centre on purpose: a step that cannot change the scale must not
        // shift the picture either.
        crop.wheel(QPointF(100, 200), +1);
        QCOMPARE(crop.scale(), start.scale());
        QCOMPARE(crop.offset(), start.offset());
        const QPointF pointer(300, 200);
        // The picture point under the pointer, found by undoing the offset and then the scale. It
        // must be the same after the zoom, or the picture would slide away from the pointer.
        const QPointF under = (pointer - crop.offset()) / crop.scale();
        crop.wheel(pointer, -1);
        QCOMPARE(crop.scale(), start.scale() * 1.1);
        QCOMPARE((pointer - crop.offset()) / crop.scale(), under);
        // One step down undoes one step up: 0.976 goes to 1.0736 and back.
        crop.wheel(pointer, +1);
        QCOMPARE(crop.scale(), start.scale());
    }

    void doubleTapToggles()
    {
        AvatarCrop crop = laidOut(1000, 500, QSizeF(600, 700));
        // The first tap goes to twice the smallest scale, and a tap from there goes back to the
        // smallest.
        crop.doubleTap();
        QCOMPARE(crop.scale(), 2 * crop.minScale());
        crop.doubleTap();
        QCOMPARE(crop.scale(), crop.minScale());
        // Capped at the largest scale, which is not above 1.5 × the smallest: it stays there.
        AvatarCrop small = laidOut(100, 100, QSizeF(600, 700));
        // Starts a little above the smallest scale, 4.88. Twice that is 9.76, beyond the largest
        // scale of 7.625, so the tap lands on 7.625. The next tap returns to 4.88.
        small.setSlider(0.1);
        small.doubleTap();
        QCOMPARE(small.scale(), small.maxScale());
        small.doubleTap();
        QCOMPARE(small.scale(), small.minScale());
        // With a single possible scale a double tap has nowhere to go and must leave it as it is.
        AvatarCrop fixed = laidOut(40, 40, QSizeF(600, 700));
        fixed.doubleTap();
        QCOMPARE(fixed.scale(), fixed.minScale());
    }

    // A drag moves from the starting point; the picture stops at its edges.
    void dragStopsAtTheEdges()
    {
        AvatarCrop crop = laidOut(1000, 500, QSizeF(600, 700));
        const double startX = crop.offset().x();
        crop.gestureStart(QPointF(200, 200));
        // Factor 1 means a plain drag: 30 to the right takes x from -244 to -214.
        crop.gestureUpdate(QPointF(230, 200), 1);
        QCOMPARE(crop.offset().x(), startX + 30);
        // Far past the edge the offset stops at 0, and the opposite way at 488 - 976 = -488. The
        // height fills the square exactly, so y stays 0 both times.
        crop.gestureUpdate(QPointF(5000, 4000), 1);
        QCOMPARE(crop.offset(), QPointF(0, 0));
        crop.gestureUpdate(QPointF(-5000, -4000), 1);
        QCOMPARE(crop.offset(), QPointF(488 - 1000 * 0.976, 0));
    }

    // A pinch scales from the scale at its start, about the fingers' centre.
    void pinchScalesFromItsStart()
    {
        AvatarCrop crop = laidOut(1000, 500, QSizeF(600, 700));
        const QPointF focal(244, 244);
        const QPointF under = (focal - crop.offset()) / crop.scale();
        crop.gestureStart(focal);
        crop.gestureUpdate(focal, 1.5);
        // The factor counts from the start of the gesture and not from the last update: 1.5
        // followed by 2 gives twice the first scale, not three times.
        crop.gestureUpdate(focal, 2);
        QCOMPARE(crop.scale(), 2 * crop.minScale());
        QCOMPARE((focal - crop.offset()) / crop.scale(), under);
        // A factor far out of range ends at the largest scale instead of being ignored.
        crop.gestureUpdate(focal, 100);
        QCOMPARE(crop.scale(), crop.maxScale());
    }

    // A resize keeps the picture point at the centre and clamps the scale into the new range.
    void resizeKeepsTheCentre()
    {
        AvatarCrop crop = laidOut(1000, 500, QSizeF(600, 700));
        // Zooms in and drags by (-60, -30), so that the point at the centre is no longer the
        // picture's own middle. Otherwise a layout that simply centred the picture again would
        // pass as well.
        crop.setSlider(0.5);
        crop.gestureStart(QPointF(100, 100));
        crop.gestureUpdate(QPointF(40, 70), 1);
        const QPointF centre = (QPointF(244, 244) - crop.offset()) / crop.scale();
        const double scale = crop.scale();
        // The scale fits the range of a 300 square and is kept. The point that was at (244, 244)
        // must now be at the new centre, (150, 150).
        crop.layout(300);
        QCOMPARE(crop.scale(), scale);
        QCOMPARE((QPointF(150, 150) - crop.offset()) / crop.scale(), centre);
        // In an 88 square the limit is 88 / 64 = 1.375, just below eight times the smallest, 8 ×
        // 0.176 = 1.408. The current scale lies above it and is brought down.
        crop.layout(88);
        QCOMPARE(crop.maxScale(), 88.0 / 64);
        QCOMPARE(crop.scale(), crop.maxScale());
        QVERIFY(brokenInvariant(crop).isEmpty());
    }

    // Random input of every kind; the invariants hold after each step, the output stays in range.
    void randomInputKeepsTheInvariants_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("landscape") << QSize(1000, 500);
        QTest::newRow("portrait") << QSize(300, 2048);
        QTest::newRow("tiny") << QSize(40, 40);
        // The extreme shape: one row has to fill the height of the square, so the smallest scale
        // equals the square's side.
        QTest::newRow("one row") << QSize(2048, 1);
        QTest::newRow("large square") << QSize(2048, 2048);
    }
    void randomInputKeepsTheInvariants()
    {
        QFETCH(QSize, picture);
        // The seed is fixed for each picture width, so a run repeats the same steps and a failure
        // can be reproduced from its step number.
        QRandomGenerator random(0x5eed + picture.width());
        AvatarCrop crop(picture.width(), picture.height());
        crop.layout(AvatarCrop::sideFor(QSizeF(700, 600)));
        // Points from -50 up to 550, so that some fall outside the 488 square on either side, as a
        // drag that leaves the view does.
        const auto point = [&] { return QPointF(random.bounded(600.0) - 50, random.bounded(600.0) - 50); };
        for (int step = 0; step < 3000; ++step) {
            QString action;
            switch (random.bounded(7)) {
            case 0:
                action = QStringLiteral("wheel");
                crop.wheel(point(), random.bounded(2) ? 1 : -1);
                break;
            case 1:
                action = QStringLiteral("drag");
                crop.gestureStart(point());
                crop.gestureUpdate(point(), 1);
                break;
            case 2:
                action = QStringLiteral("pinch");
                crop.gestureStart(point());
                crop.gestureUpdate(point(), 0.2 + random.bounded(3.0));
                break;
            case 3:
                action = QStringLiteral("double tap");
                crop.doubleTap();
                break;
            case 4:
                action = QStringLiteral("slider");
                // Values from -0.2 up to 1.2, past both ends of the slider.
                crop.setSlider(random.bounded(1.4) - 0.2);
                break;
            case 5:
                action = QStringLiteral("resize");
                crop.layout(AvatarCrop::sideFor(QSizeF(random.bounded(900.0), random.bounded(900.0))));
                break;
            // The remaining value, 6. The target scale may be close to 0 or far above the range,
            // so zoomTo() has to clamp it.
            default:
                action = QStringLiteral("zoom");
                crop.zoomTo(point(), random.bounded(20.0));
            }
            const QString broken = brokenInvariant(crop);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(action, broken)));
            // Checks the other side of the arithmetic: the area cut from the picture, in source
            // pixels, must lie inside the picture. A square that reached beyond it would have
            // nothing to draw there.
            const QRectF source = crop.sourceSquare();
            QVERIFY(source.left() >= 0 && source.top() >= 0);
            QVERIFY(source.right() <= picture.width() + 1e-9 && source.bottom() <= picture.height() + 1e-9);
            QVERIFY(crop.outputSide() >= 64 && crop.outputSide() <= 512);
            QVERIFY(crop.sliderValue() >= 0 && crop.sliderValue() <= 1);
        }
    }
};
VARNEL_TEST(TestAvatarEditorCrop)

// Decoding, rendering and writing the picture.
class TestAvatarEditorImage : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    QString file(const QString &name, const QByteArray &bytes) { return avatar_samples::writeFile(_dir.filePath(name), bytes); }

private Q_SLOTS:
    void decodeCapsTheLongerSide_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<QByteArray>("format");
        // The longer side is brought to 2048 and the other follows: 2048 / 4000 = 0.512 and 3000 ×
        // 0.512 = 1536.
        QTest::newRow("4000 x 3000 jpeg") << QSize(4000, 3000) << QSize(2048, 1536) << QByteArray("jpeg");
        QTest::newRow("3000 x 4000 png") << QSize(3000, 4000) << QSize(1536, 2048) << QByteArray("png");
        // Exactly at the limit nothing is scaled, and a smaller picture is not enlarged.
        QTest::newRow("2048 x 100 unchanged") << QSize(2048, 100) << QSize(2048, 100) << QByteArray("png");
        QTest::newRow("small unchanged") << QSize(40, 30) << QSize(40, 30) << QByteArray("png");
        // 2049 × 0.99951... = 1.0: a thin picture keeps a row.
        QTest::newRow("2049 x 1") << QSize(2049, 1) << QSize(2048, 1) << QByteArray("png");
        // 1001 × 0.5 = 500.5 rounds away from zero.
        QTest::newRow("halves round up") << QSize(4096, 1001) << QSize(2048, 501) << QByteArray("png");
    }
    void decodeCapsTheLongerSide()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, decoded);
        QFETCH(QByteArray, format);
        // The arithmetic is checked first by itself, then against a real file, so a failure tells
        // whether the formula or the decoder is wrong.
        QCOMPARE(avatar_image::decodedSize(original), decoded);
        const QString path = file(QStringLiteral("pic.") + format, avatar_samples::encoded(avatar_samples::photo(original.width(), original.height()), format));
        QCOMPARE(avatar_image::decode(path).size(), decoded);
    }

    // A phone photo stored sideways with an EXIF turn shows upright, capped after the turn.
    void decodeTurnsAsExifSays_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("small") << QSize(300, 200) << QSize(200, 300);
        // Turned first, the picture is 1000 × 4000, and the limit then applies to the height: 1000
        // × 0.512 = 512 and 4000 × 0.512 = 2048.
        QTest::newRow("capped") << QSize(4000, 1000) << QSize(512, 2048);
    }
    void decodeTurnsAsExifSays()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, decoded);
        // Four colours, one in each quadrant, tell a turn from a mirror image, which the size
        // alone could not.
        const QByteArray jpeg = avatar_samples::encoded(avatar_samples::quadrants(stored.width(), stored.height()), "jpeg", 95);
        const QImage image = avatar_image::decode(file(QStringLiteral("turned.jpg"), avatar_samples::withOrientation(jpeg, 6)));
        QCOMPARE(image.size(), decoded);
        // Turned clockwise: the stored bottom-left quadrant is now at the top left.
        QVERIFY(near(image.pixelColor(4, 4), avatar_samples::bottomLeft));
        // Samples lie a few pixels inside the corners, and near() allows for the JPEG loss.
        QVERIFY(near(image.pixelColor(image.width() - 5, 4), avatar_samples::topLeft));
        QVERIFY(near(image.pixelColor(4, image.height() - 5), avatar_samples::bottomRight));
    }

    // Anything but a whole picture is refused, never shown half and never allocated in full.
    void unreadableFilesGiveNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Half of such a file still has a valid header and some rows. A decoder may give back a
        // partly filled picture for it, which must count as unreadable.
        const QByteArray png = avatar_samples::encoded(avatar_samples::photo(600, 400), "png");
        const QByteArray jpeg = avatar_samples::encoded(avatar_samples::photo(600, 400), "jpeg");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture at all\n");
        QTest::newRow("truncated png") << png.left(png.size() / 2);
        QTest::newRow("truncated jpeg") << jpeg.left(jpeg.size() / 2);
        QTest::newRow("jpeg header only") << jpeg.left(600);
        // A valid header claiming 30000 × 30000 RGBA (3.6 GB), with a tiny IDAT behind it.
        const QByteArray huge = QByteArray::fromHex(
            "89504e470d0a1a0a0000000d49484452000075300000753008060000006627f8ba0000000b49444154789c"
            "63604005000010000139bd8f650000000049454e44ae426082");
        QTest::newRow("png claiming 30000 x 30000") << huge;
    }
    void unreadableFilesGiveNoPicture()
    {
        QFETCH(QByteArray, bytes);
        // A null image is the one sign of failure here, whether the header or the pixel data is
        // bad.
        QVERIFY(avatar_image::decode(file(QStringLiteral("bad.bin"), bytes)).isNull());
    }

    void missingFileGivesNoPicture()
    {
        QVERIFY(avatar_image::decode(_dir.filePath(QStringLiteral("absent.png"))).isNull());
    }

    // Each output corner lies in the quadrant the crop put there: catches swapped or negated
    // offsets and x/y mix-ups.
    void renderCropsWhereTheCropSays_data()
    {
        // At scale 1 the picture is twice as wide as the square, so x starts at -100 and may move
        // from -200 to 0. A drag of 150 would reach 50 and stops at 0. The height fits exactly, so
        // the vertical part of the drag has no effect.
        QTest::addColumn<QPointF>("drag");
        QTest::addColumn<QList<QColor>>("corners"); // top left, top right, bottom left, bottom right
        using namespace avatar_samples;
        // A 400 × 200 picture in a 200 square at scale 1, first centred on the crossing.
        QTest::newRow("centred") << QPointF(0, 0) << QList<QColor>{topLeft, topRight, bottomLeft, bottomRight};
        // Dragged past the edges: the picture stops there, showing one half.
        QTest::newRow("moved right: the left half") << QPointF(150, 40) << QList<QColor>{topLeft, topLeft, bottomLeft, bottomLeft};
        // Here -100 - 150 = -250 stops at -200, which brings columns 200 to 400 into the square.
        QTest::newRow("moved left: the right half") << QPointF(-150, -40) << QList<QColor>{topRight, topRight, bottomRight, bottomRight};
    }
    void renderCropsWhereTheCropSays()
    {
        QFETCH(QPointF, drag);
        QFETCH(QList<QColor>, corners);
        const QImage picture = avatar_samples::quadrants(400, 200);
        AvatarCrop crop(400, 200);
        crop.layout(200);
        QCOMPARE(crop.scale(), 1.0);
        crop.gestureStart(QPointF(100, 100));
        crop.gestureUpdate(QPointF(100, 100) + drag, 1);
        // The source square and the output are both 200 wide. Nothing is scaled, so the colours
        // can be compared exactly and not with near().
        const QImage out = avatar_image::render(picture, crop.sourceSquare(), crop.outputSide());
        QCOMPARE(out.size(), QSize(200, 200));
        // In the same order as the corners column, each point two pixels in from the edges.
        const QList<QPoint> at{{2, 2}, {197, 2}, {2, 197}, {197, 197}};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(out.pixelColor(at[i]), corners[i]);
    }

    // A source square that rounding put past the picture's edge is pulled back inside: no
    // transparent row.
    void renderKeepsTheSourceInside()
    {
        const QImage picture = avatar_samples::quadrants(400, 200);
        // The square would reach 450.4 across a width of 400 and 200.6 down a height of 200.
        // Pulled back it starts at (200, 0), so the output's top right corner shows the picture's
        // own.
        const QImage out = avatar_image::render(picture, QRectF(250.4, 0.6, 200, 200), 100);
        QCOMPARE(out.size(), QSize(100, 100));
        // The corners on the right and bottom edges, which the overhang would have left
        // transparent.
        for (const QPoint p : {QPoint(99, 0), QPoint(99, 99), QPoint(0, 99)})
            QCOMPARE(qAlpha(out.pixel(p)), 255);
        QCOMPARE(out.pixelColor(99, 0), avatar_samples::topRight);
    }

    void writeLeavesAPngInItsOwnFolder()
    {
        const QByteArray temp = qgetenv("TMPDIR");
        // Sends the temporary files into this test's folder, so that they are removed with it and
        // their place can be checked.
        qputenv("TMPDIR", _dir.path().toUtf8());
        // A scope guard, because a failing QVERIFY returns from the middle of the test. A null
        // value means that the variable was not set before, so it is unset again and not left
        // empty.
        const auto restore = qScopeGuard([&] { temp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temp); });
        const QString first = avatar_image::renderAndWrite(avatar_samples::photo(300, 300), QRectF(0, 0, 300, 300), 300);
        const QString second = avatar_image::renderAndWrite(avatar_samples::photo(300, 300), QRectF(0, 0, 300, 300), 64);
        // The file name is the same each time, so each write needs a folder of its own; otherwise
        // the second picture would replace the first.
        QVERIFY(first != second);
        for (const QString &path : {first, second}) {
            const QFileInfo info(path);
            QCOMPARE(info.fileName(), QStringLiteral("avatar.png"));
            QVERIFY(info.dir().dirName().startsWith(QStringLiteral("vr_avatar_")));
            QCOMPARE(info.dir().absolutePath(), QDir(_dir.path()).absoluteFilePath(info.dir().dirName()));
            QCOMPARE(QImageReader(path).format(), QByteArray("png"));
        }
        QCOMPARE(QImageReader(first).size(), QSize(300, 300));
        QCOMPARE(QImageReader(second).size(), QSize(64, 64));
    }

    void writeRefusesNothing()
    {
        // Empty data is reported as an error, so a caller does not receive the path of an avatar
        // without content.
        QVERIFY_THROWS_EXCEPTION(FileError, avatar_image::writePng(QByteArray()));
    }
};
VARNEL_TEST(TestAvatarEditorImage)

// The editor's state: the save, its guard and its failure, and the answer.
class TestAvatarEditorState : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // TMPDIR as it was before this class, null if it was not set. The environment belongs to the
    // whole process, so cleanupTestCase() has to put it back.
    QByteArray _temp;
    RecordingUiHost _host;

    // Makes an editor in a room of 600 × 700, which gives the 488 square of the worked examples
    // above. Without a writer of its own the test uses the real one.
    static std::unique_ptr<AvatarEditorState> editor(QSize picture, RecordingUiHost *host, AvatarEditorState::Writer writer = {})
    {
        auto state = std::make_unique<AvatarEditorState>(avatar_samples::photo(picture.width(), picture.height()), host, std::move(writer));
        state->setAvailable(600, 700);
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _temp = qgetenv("TMPDIR");
        qputenv("TMPDIR", _dir.path().toUtf8());
    }
    void cleanupTestCase() { _temp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", _temp); }
    // Assigns a fresh host in place, so snacks from one test are not counted in the next and the
    // address given to the editors stays the same.
    void init() { _host = RecordingUiHost(); }

    // The file written at either end of the zoom, through the real writer.
    void savedFileSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("slider");
        QTest::addColumn<int>("side");
        // The expected sides are those of the crop's worked examples; here they are read back from
        // the file that was written.
        QTest::newRow("1000 x 500 at the smallest") << QSize(1000, 500) << 0.0 << 500;
        QTest::newRow("1000 x 500 at the largest") << QSize(1000, 500) << 1.0 << 64;
        QTest::newRow("100 x 100 at the smallest") << QSize(100, 100) << 0.0 << 100;
        QTest::newRow("40 x 40 grows to 64") << QSize(40, 40) << 0.0 << 64;
        QTest::newRow("a large photo is at most 512") << QSize(2048, 1536) << 0.0 << 512;
    }
    void savedFileSize()
    {
        QFETCH(QSize, picture);
        QFETCH(double, slider);
        QFETCH(int, side);
        auto state = editor(picture, &_host);
        state->setSlider(slider);
        QSignalSpy finished(state.get(), &AvatarEditorState::finished);
        state->save();
        // Even if the worker is already done, its result is taken in later through the event loop,
        // so the state still counts as saving here.
        QVERIFY(state->saving());
        // A small picture may be written before the save returns: count, do not wait for a new one.
        QTRY_COMPARE(finished.size(), 1);
        const QString path = finished.first().first().toString();
        QCOMPARE(QImageReader(path).size(), QSize(side, side));
        QVERIFY(_host.snacks.isEmpty());
    }

    // Two quick saves (Enter twice) write one file and answer once.
    void secondSaveWhileSavingIsIgnored()
    {
        // The writer runs on a worker thread, hence the atomic counter. It is shared with the
        // lambda, so it lives as long as the writer does.
        auto writes = std::make_shared<QAtomicInt>(0);
        auto state = editor(QSize(300, 300), &_host, [writes](const QImage &picture, QRectF source, int n) {
            writes->fetchAndAddOrdered(1);
            return avatar_image::renderAndWrite(picture, source, n);
        });
        QSignalSpy finished(state.get(), &AvatarEditorState::finished);
        state->save();
        // Comes while the first save is running and is stopped by saving(). The third save comes
        // after the answer, when the editor is finished.
        state->save();
        QTRY_COMPARE(finished.size(), 1);
        state->save();
        // Gives a second answer, if there were one, the chance to arrive before the counts are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(writes->loadAcquire(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(state->answered());
    }

    // A failed write shows "error_generic" and leaves the editor usable for another try.
    void failedWriteKeepsTheEditor()
    {
        // Shared with the writer inside the state, so the test can let the second try succeed
        // without building a new editor. It is changed once saving() is false, when no worker
        // reads it.
        auto fail = std::make_shared<bool>(true);
        auto state = editor(QSize(300, 300), &_host, [fail](const QImage &picture, QRectF source, int n) -> QString {
            if (*fail)
                throw FileError(QStringLiteral("disk full"));
            return avatar_image::renderAndWrite(picture, source, n);
        });
        QSignalSpy saving(state.get(), &AvatarEditorState::savingChanged);
        QSignalSpy finished(state.get(), &AvatarEditorState::finished);
        state->save();
        QTRY_VERIFY(!state->saving());
        // The user sees the general text and not the exception's own. The failure sends no answer,
        // since that would close the editor.
        QCOMPARE(_host.snacks, QStringList{::tr(QStringLiteral("error_generic"))});
        QCOMPARE(finished.size(), 0);
        QVERIFY(!state->answered());
        *fail = false;
        state->save();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(QFileInfo::exists(finished.first().first().toString()));
    }

    // Cancel answers an empty path and writes nothing; a save still running is dropped.
    void cancelAnswersNothing()
    {
        auto writes = std::make_shared<QAtomicInt>(0);
        auto state = editor(QSize(300, 300), &_host, [writes](const QImage &, QRectF, int) {
            writes->fetchAndAddOrdered(1);
            return QStringLiteral("/nowhere/avatar.png");
        });
        QSignalSpy finished(state.get(), &AvatarEditorState::finished);
        // The answer comes within the call itself, with no worker involved.
        state->cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toString(), QString());
        // Once the editor has answered, a save does not even start the writer.
        state->save();
        QCOMPARE(writes->loadAcquire(), 0);

        // A save still writing when the user cancels: its path is dropped.
        auto gate = std::make_shared<QSemaphore>();
        // The semaphore holds the worker inside the writer until cancel() has run. Without it a
        // fast write could finish first and the test would check another order of events.
        auto racing = editor(QSize(300, 300), &_host, [gate](const QImage &picture, QRectF source, int n) {
            gate->acquire();
            return avatar_image::renderAndWrite(picture, source, n);
        });
        QSignalSpy answers(racing.get(), &AvatarEditorState::finished);
        racing->save();
        racing->cancel();
        gate->release();
        // First the worker must end, then the events it posted must be handled. Counting the
        // answers sooner would miss one that came late.
        QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
        QCoreApplication::processEvents();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.first().first().toString(), QString());
        QVERIFY(_host.snacks.isEmpty());
    }

    // A state gone mid-save is not touched when the worker ends.
    void stateGoneDuringSave()
    {
        auto state = editor(QSize(300, 300), &_host);
        state->save();
        // Destroys the state while its save may still be running. The worker must therefore work
        // on its own copies, and its result must find out that the receiver is gone.
        state.reset();
        QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
        QCoreApplication::processEvents();
        QVERIFY(_host.snacks.isEmpty());
    }

    // The view's input reaches the crop; Qt's wheel sign: below 0 is scrolling down.
    void wheelSignOfQt()
    {
        auto state = editor(QSize(1000, 500), &_host);
        QSignalSpy changed(state.get(), &AvatarEditorState::cropChanged);
        const double smallest = state->scale();
        state->wheel(100, 100, -120);
        // The first wheel step points below the smallest scale. It changes nothing and must not
        // send cropChanged either, so the view is not redrawn for it.
        QCOMPARE(state->scale(), smallest);
        QCOMPARE(changed.size(), 0);
        // One notch up, 120 in Qt's units, is one step of 1.1 and one signal. The crop itself
        // counts the other way, so the state has to turn the sign around.
        state->wheel(100, 100, 120);
        QCOMPARE(state->scale(), smallest * 1.1);
        QCOMPARE(changed.size(), 1);
        QVERIFY(state->sliderValue() > 0);
        // Horizontal-only scrolling zooms in as well.
        state->wheel(100, 100, 0);
        // Two steps in a row multiply: 0.976 × 1.1 × 1.1 is about 1.181.
        QCOMPARE(state->scale(), smallest * 1.1 * 1.1);
    }
};
VARNEL_TEST(TestAvatarEditorState)

#include "test_avatar_editor.moc"
