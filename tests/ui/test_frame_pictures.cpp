// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/media_play/frame_pictures.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

namespace {

constexpr int convertTimeoutMs = 5000;

// A frame of one colour, in the BGRA layout decoders and cameras hand out.
QVideoFrame solidFrame(QSize size, QColor colour)
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const QRgb pixel = colour.rgba();
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(frame.bits(0) + y * frame.bytesPerLine(0));
        std::fill(line, line + size.width(), pixel);
    }
    frame.unmap();
    return frame;
}

QColor centreOf(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// Frames turned into pictures away from the window's thread: the picture shows the frame, is
// scaled down only as far as it still covers, only the newest waiting frame is turned, and a
// drop forgets what was pushed.
class TestFramePictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scalesDownOnlyAsFarAsItCovers_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("as decoded") << QSize(64, 48) << QSize() << QSize(64, 48);
        QTest::newRow("landscape into a square") << QSize(640, 480) << QSize(120, 120) << QSize(160, 120);
        QTest::newRow("portrait into a square") << QSize(480, 640) << QSize(120, 120) << QSize(120, 160);
        QTest::newRow("smaller than the cover") << QSize(64, 48) << QSize(200, 200) << QSize(64, 48);
        QTest::newRow("one side already short") << QSize(640, 100) << QSize(120, 120) << QSize(640, 100);
    }
    void scalesDownOnlyAsFarAsItCovers()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, cover);
        QFETCH(QSize, picture);
        const QImage image = FramePictures::picture(solidFrame(frame, Qt::red), cover);
        QCOMPARE(image.size(), picture);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(centreOf(image), QColor(Qt::red));
    }

    void handsOutTheNewestOfAQueue()
    {
        FramePictures pictures;
        QSignalSpy ready(&pictures, &FramePictures::ready);
        // The first one starts at once; of those that come while it is turned, the last wins.
        pictures.push(solidFrame(QSize(320, 240), Qt::red));
        pictures.push(solidFrame(QSize(320, 240), Qt::green));
        pictures.push(solidFrame(QSize(320, 240), Qt::blue));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, convertTimeoutMs);
        QCOMPARE(centreOf(ready.at(0).at(0).value<QImage>()), QColor(Qt::red));
        QCOMPARE(centreOf(ready.at(1).at(0).value<QImage>()), QColor(Qt::blue));
        QTest::qWait(50);
        QCOMPARE(ready.count(), 2);
    }

    void dropForgetsWhatWasPushed()
    {
        FramePictures pictures;
        QSignalSpy ready(&pictures, &FramePictures::ready);
        pictures.push(solidFrame(QSize(320, 240), Qt::red));
        pictures.push(solidFrame(QSize(320, 240), Qt::green));
        pictures.drop();
        pictures.push(QVideoFrame()); // an empty frame is no picture
        pictures.push(solidFrame(QSize(320, 240), Qt::blue));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, convertTimeoutMs);
        QCOMPARE(centreOf(ready.at(0).at(0).value<QImage>()), QColor(Qt::blue));
        QTest::qWait(50);
        QCOMPARE(ready.count(), 1);
    }
};

VARNEL_TEST(TestFramePictures)
#include "test_frame_pictures.moc"
