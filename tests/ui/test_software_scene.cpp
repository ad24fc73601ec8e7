// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_registry.h"

#include "ui/engine_setup.h"
#include "ui/media_play/video_picture.h"
#include "ui/scene_graph.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace Qt::StringLiterals;

// Where OpenGL is a rasteriser on the processor the windows are drawn by the software scene
// graph, which draws no shaders: Material's controls must keep their fills (their shadows are
// shader layers) and video must show without VideoOutput's shaders. The tests' offscreen
// windows are drawn by that scene graph.
class TestSoftwareScene : public QObject
{
    Q_OBJECT

    static constexpr QRgb backdrop = 0xffff00ff;

    // The window owns the item tree, so `probe` is a borrowed pointer that dies with `window`.
    // Both stay null when the QML fails to load, which is why the tests check `probe` before they
    // touch the window.
    struct Shown
    {
        std::unique_ptr<QQuickWindow> window;
        QObject *probe = nullptr;
    };

    // The QML text's root item in a magenta window; `probe` is its child of that object name, opened
    // if it is a popup.
    static Shown show(QQmlEngine &engine, const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        // The three imports are put in front here so that each test's text holds just its root
        // item; line numbers in error messages therefore count three lines more than the text
        // passed in.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Varnel.Ui\n" + qml,
                          QUrl(u"qrc:/test/SoftwareScene.qml"_s));
        Shown shown;
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            qWarning("%s", qPrintable(component.errorString()));
            return shown;
        }
        shown.window = std::make_unique<QQuickWindow>();
        shown.window->setColor(QColor::fromRgba(backdrop));
        // Two parents are needed. The QObject parent makes the window delete the tree; the visual
        // parent, set next, puts it into the scene, without which nothing would be drawn.
        root->setParent(shown.window.get());
        root->setParentItem(shown.window->contentItem());
        shown.window->resize(400, 300);
        shown.window->show();
        // The search goes through QObject children at any depth, so it also finds a popup, which
        // is no item and stands outside the visual tree.
        shown.probe = root->findChild<QObject *>(u"probe"_s);
        // A popup opens only once its item stands in a window.
        if (shown.probe && !qobject_cast<QQuickItem *>(shown.probe))
            QMetaObject::invokeMethod(shown.probe, "open");
        return shown;
    }
    // The middle of an item, or of a popup's background, in the window.
    static QPoint middle(QObject *probe)
    {
        // A popup is not a QQuickItem, so the cast gives null and its background item stands in
        // for it. A 120 by 60 button at the origin gives (60, 30). With no item at all the result
        // is (0, 0). The callers use the point as a pixel index into the grabbed picture, which
        // fits a device pixel ratio of 1.
        auto *item = qobject_cast<QQuickItem *>(probe);
        if (!item)
            item = probe->property("background").value<QQuickItem *>();
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        // Every case below relies on this. When initTestCase fails, Qt Test runs none of the other
        // functions, so they cannot pass by way of a scene graph that does draw shaders.
        QVERIFY2(!SceneGraph::drawsShaders(), "the offscreen windows were expected on the software scene graph");
    }

    void knowsTheRasterisersOnTheProcessor_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("Mesa llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)"_ba << true;
        QTest::newRow("Mesa softpipe") << "softpipe"_ba << true;
        QTest::newRow("SwiftShader") << "Google SwiftShader"_ba << true;
        QTest::newRow("Windows without a driver") << "GDI Generic"_ba << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"_ba << false;
        // This name contains "LLVM" just as llvmpipe's does, yet it is a graphics card: matching
        // on "LLVM" alone would get it wrong.
        QTest::newRow("AMD, compiled by LLVM") << "AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6, DRM 3.49)"_ba
                                              << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce RTX 3060/PCIe/SSE2"_ba << false;
        // An empty renderer name counts as hardware.
        QTest::newRow("unnamed") << QByteArray() << false;
    }
    void knowsTheRasterisersOnTheProcessor()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(SceneGraph::isSoftwareRasteriser(renderer), software);
    }

    void controlsKeepTheirFills_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("button") << R"(Item { Button { objectName: "probe"; width: 120; height: 60; highlighted: true } })"_ba;
        QTest::newRow("round button")
            << R"(Item { RoundButton { objectName: "probe"; width: 60; height: 60; highlighted: true } })"_ba;
        QTest::newRow("tool bar") << R"(Item { ToolBar { objectName: "probe"; width: 200; height: 48 } })"_ba;
        // The labels here and in the menu are a blank, so that no glyph can lie on the pixel that
        // is read and be taken for the fill.
        QTest::newRow("tab bar")
            << R"(Item { TabBar { objectName: "probe"; width: 200; TabButton { text: " " } TabButton { text: " " } } })"_ba;
        QTest::newRow("popup")
            << R"(Item { Popup { objectName: "probe"; width: 160; height: 100} })"_ba;
        QTest::newRow("dialog")
            << R"(Item { Dialog { objectName: "probe"; width: 160; height: 100} })"_ba;
        QTest::newRow("menu") << R"(Item { Menu { objectName: "probe"; MenuItem { text: " " } } })"_ba;
        QTest::newRow("drawer") << R"(Item { Drawer { objectName: "probe"; width: 160; height: 300
 } })"_ba;
        // The handle cannot be given the object name from here, so an empty 1 by 1 item is laid 10
        // pixels into it on both axes. That item draws nothing itself; the pixel read there is the
        // handle's. The bindings keep it in place while the handle moves.
        QTest::newRow("switch handle") << R"(Item { Switch { id: control; checked: true }
                                              Item { objectName: "probe"; width: 1; height: 1
                                                     x: control.indicator.x + control.indicator.handle.x + 10
                                                     y: control.indicator.y + control.indicator.handle.y + 10 } })"_ba;
    }
    // Passes as soon as the pixel at the probe's middle is anything but the magenta backdrop. It
    // shows that some fill is drawn, not that its colour is the right one.
    void controlsKeepTheirFills()
    {
        QFETCH(QByteArray, qml);
        QQmlEngine engine;
        setUpEngine(engine);
        Shown shown = show(engine, qml);
        QVERIFY(shown.probe);
        QVERIFY(QTest::qWaitForWindowExposed(shown.window.get()));
        // A drawer and a menu slide or fade in; their fill shows once they stand.
        const auto drawn = [&] {
            const QImage picture = shown.window->grabWindow();
            const QPoint at = middle(shown.probe);
            // The bounds check comes first because a sliding drawer may still be outside the
            // picture: 160 wide and fully closed at x = -160, its middle is at -80, where there is
            // no pixel to read.
            return picture.rect().contains(at) && picture.pixel(at) != backdrop;
        };
        // Each retry runs the lambda again and so grabs a new picture, until the fill shows or the
        // time runs out.
        QTRY_VERIFY(drawn());
    }

    void popupsAreOutlinedInPlaceOfTheirShadow()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        Shown shown = show(engine, R"(Item { Popup { objectName: "probe"; width: 80; height: 60 } })");
        QVERIFY(shown.probe);
        auto *background = shown.probe->property("background").value<QQuickItem *>();
        // The background has a window only once the popup has been opened into it. The null test
        // makes a missing background end in a failed check instead of a crash.
        QTRY_VERIFY(background && background->window());
        // `border` is a grouped property, an object of its own, so its width takes a second
        // property read.
        QCOMPARE(background->property("border").value<QObject *>()->property("width").toDouble(), 1.0);
    }

    // `target` is in the item's coordinates and `source` in the picture's. Without `crop` the
    // whole picture is scaled to fit inside the item; with it the item is filled and the source is
    // cut down.
    void placesVideoLikeVideoOutput_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("source");
        // The smaller scale wins, min(100/200, 100/100) = 0.5, so the picture becomes 100 by 50
        // and the 50 left over is split into 25 above and below.
        QTest::newRow("wide fitted in a square") << QSizeF(200, 100) << QSizeF(100, 100) << false
                                                 << QRectF(0, 25, 100, 50) << QRectF(0, 0, 200, 100);
        QTest::newRow("tall fitted in a wide") << QSizeF(100, 200) << QSizeF(200, 100) << false
                                               << QRectF(75, 0, 50, 100) << QRectF(0, 0, 100, 200);
        QTest::newRow("wide cut to a square") << QSizeF(200, 100) << QSizeF(100, 100) << true
                                              << QRectF(0, 0, 100, 100) << QRectF(50, 0, 100, 100);
        // The larger scale wins, max(200/100, 100/200) = 2, so 100 by 50 of the picture is
        // visible, starting (200 - 50) / 2 = 75 down.
        QTest::newRow("tall cut to a wide") << QSizeF(100, 200) << QSizeF(200, 100) << true
                                            << QRectF(0, 0, 200, 100) << QRectF(0, 75, 100, 50);
        // A default QSizeF is invalid, -1 by -1. This and an item without width must both give
        // empty rectangles rather than a division by zero.
        QTest::newRow("no picture yet") << QSizeF() << QSizeF(100, 100) << false << QRectF() << QRectF();
        QTest::newRow("no room") << QSizeF(200, 100) << QSizeF(0, 100) << true << QRectF() << QRectF();
    }
    void placesVideoLikeVideoOutput()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, item);
        QFETCH(bool, crop);
        QFETCH(QRectF, target);
        QFETCH(QRectF, source);
        const VideoPicture::Placement placement = VideoPicture::place(picture, item, crop);
        QCOMPARE(placement.target, target);
        QCOMPARE(placement.source, source);
    }

    void videoViewShowsItsSinksFrames()
    {
        QQmlEngine engine;
        setUpEngine(engine);
        Shown shown = show(engine, R"(Item { width: 400; height: 300
                                             VideoView { objectName: "probe"; anchors.fill: parent; crop: true } })");
        QVERIFY(shown.probe);
        QVERIFY(QTest::qWaitForWindowExposed(shown.window.get()));
        auto *sink = shown.probe->property("videoSink").value<QVideoSink *>();
        QVERIFY(sink);

        QVideoFrame frame(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_BGRA8888));
        // The pixels can be reached only while the frame is mapped, and it is unmapped again
        // before the sink gets it.
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int y = 0; y < frame.height(); ++y) {
            // Rows are stepped by bytesPerLine, since a row may be padded beyond its 64 × 4 = 256
            // bytes.
            auto *line = reinterpret_cast<quint32 *>(frame.bits(0) + y * frame.bytesPerLine(0));
            std::fill(line, line + frame.width(), 0xff00c000u); // opaque green, as B G R A bytes
        }
        frame.unmap();
        sink->setVideoFrame(frame);

        // Cut to cover the window: green to its corners.
        QTRY_COMPARE(QColor(shown.window->grabWindow().pixel(2, 2)).green(), 0xc0);
        // 64 by 48 and 400 by 300 have the same shape, 6.25 times apart, so the frame reaches both
        // corners. The backdrop has no green, so an uncovered corner would read 0. One grab is
        // enough here because the check above has already waited for the frame.
        QCOMPARE(QColor(shown.window->grabWindow().pixel(397, 297)).green(), 0xc0);
    }
};

VARNEL_TEST(TestSoftwareScene)
#include "test_software_scene.moc"
