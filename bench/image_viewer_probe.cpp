// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a large photo in the photo viewer while something on screen keeps moving, and reports
// the frame times from the moment the page is pushed until the picture has been shown for a
// while, as "name value" lines: megapixels, frames, worst_ms, p99_ms, median_ms, over_16ms and
// ready_ms (push to decoded picture), and the same with "cold_" for the small photo opened first.
// A decode on the UI thread would show as one long frame.
// Argument: the photo's size in megapixels (24 unless given).
#include "ui/engine_setup.h"

#include "frame_times.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

namespace {

// A 3:2 JPEG of about that many megapixels, with enough detail that it does not compress away.
QString writePhoto(const QString &dir, double megapixels, const QString &name)
{
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
    const int width = int(std::lround(height * 1.5));
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0x30, 0x70, 0xC0));
    sky.setColorAt(1, QColor(0xE0, 0xA0, 0x60));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 3));
    for (int x = 0; x < width; x += 37)
        painter.drawLine(x, 0, width - x, height);
    painter.end();
    const QString path = dir + u'/' + name;
    image.save(path, "JPEG", 90);
    return path;
}

struct Opening
{
    std::vector<double> frames;
    double readyMs = -1;
};

// Once the window has stood still for ten frames, opens each photo in turn in the viewer and
// times every frame until its picture has been shown for 60 frames, then closes it.
std::vector<Opening> openAndTime(QQuickWindow *window, const QStringList &photos)
{
    std::vector<Opening> openings(size_t(photos.size()));
    size_t current = 0;
    QElapsedTimer sinceFrame;
    QElapsedTimer sinceOpen;
    int settled = 0;
    int framesAfterReady = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (settled < 10) {
            settled = window->property("settled").toBool() ? settled + 1 : 0;
            if (settled == 10) {
                sinceOpen.start();
                QMetaObject::invokeMethod(window, "open", Q_ARG(QVariant, photos[qsizetype(current)]));
            }
            sinceFrame.start();
            return;
        }
        Opening &opening = openings[current];
        opening.frames.push_back(double(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.start();
        auto *zoom = window->findChild<QQuickItem *>(QStringLiteral("imageViewerZoom"));
        if (opening.readyMs < 0 && zoom && zoom->property("status").toInt() == 1) // Image.Ready
            opening.readyMs = double(sinceOpen.nsecsElapsed()) / 1e6;
        const bool done = (opening.readyMs >= 0 && ++framesAfterReady >= 60) || sinceOpen.elapsed() > 60'000;
        if (!done)
            return;
        if (++current == openings.size()) {
            QCoreApplication::quit();
            return;
        }
        QMetaObject::invokeMethod(window, "closeViewer");
        settled = 0;
        framesAfterReady = 0;
    });
    QGuiApplication::exec();
    return openings;
}

} // namespace

int main(int argc, char **argv)
{
    useProbeRendering();
    QGuiApplication app(argc, argv);
    const double megapixels = argc > 1 ? std::max(0.1, QString::fromLocal8Bit(argv[1]).toDouble()) : 24.0;

    QTemporaryDir dir;
    const QString photo = writePhoto(dir.path(), megapixels, QStringLiteral("photo.jpg"));

    QQmlEngine engine;
    setUpEngine(engine);
    QQmlComponent component(&engine);
    std::unique_ptr<QObject> root;
    QQuickWindow *window = createProbeWindow(component, root, R"(
import QtQuick
import Varnel.Ui
Window {
    width: 1100
    height: 720
    visible: true
    property alias stack: stack
    PageStack { id: stack; anchors.fill: parent; initialItem: Item {} }
    Component { id: viewer; ImageViewerScreen {} }
    function open(path) { stack.pushPage(viewer, {path: path, name: "photo.jpg"}) }
    function closeViewer() { stack.popPage() }
    readonly property bool settled: !stack.busy
    // Keeps frames coming while the photo decodes.
    Rectangle {
        width: 24; height: 24; color: "orange"; z: 10
        NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }
}
)",
                                             QStringLiteral("qrc:/viewer_probe.qml"));
    if (!window)
        return 3;

    // The first page opened in a window also makes the pipelines of its text, icons and fade,
    // which the real program has made long before a photo opens; a small photo opens first, and
    // its figures are reported apart ("cold_").
    const QString small = writePhoto(dir.path(), 0.3, QStringLiteral("small.jpg"));
    const std::vector<Opening> openings = openAndTime(window, {small, photo});
    const Opening &cold = openings[0];
    const Opening &opening = openings[1];

    if (cold.frames.empty() || cold.readyMs < 0 || opening.frames.empty() || opening.readyMs < 0)
        return 5;
    std::printf("cold_ready_ms %.1f\n", cold.readyMs);
    printFrameTimes("cold_", cold.frames);
    std::printf("megapixels %.1f\nready_ms %.1f\n", megapixels, opening.readyMs);
    printFrameTimes(opening.frames);
    return 0;
}
