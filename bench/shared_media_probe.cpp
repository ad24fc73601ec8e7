// SPDX-License-Identifier: GPL-3.0-or-later
// Scrolls the shared-media grid of a chat with many pictures from the top to the bottom, one
// frame of the fastest flick at a time, and reports its frame times as "name value" lines on
// standard output: cells, frames, worst_ms, p99_ms, median_ms, over_16ms and step_px.
// Arguments: the number of pictures (10000 when absent) and of distinct files among them (500).
#include "frame_times.h"

#include "data/models.h"
#include "repo/messenger_repository.h"
#include "ui/chat/attachment_path_cache.h"
#include "ui/engine_setup.h"
#include "ui/shared_media/shared_media_grid.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

namespace {

// A photo-sized picture that differs per index, so every file decodes on its own.
QImage picture(int index)
{
    QImage image(1280, 960, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 37 % 360, 120, 220));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv(index * 91 % 360, 200, 160));
    for (int i = 0; i < 12; ++i)
        painter.drawEllipse(QPoint((index * 53 + i * 97) % 1280, (index * 29 + i * 71) % 960), 90 + i * 7, 60 + i * 5);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    useProbeRendering();
    QGuiApplication app(argc, argv);
    const int cells = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int distinct = std::max(1, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 500);

    QTemporaryDir files;
    QList<Attachment> items;
    for (int i = 0; i < distinct; ++i)
        picture(i).save(files.filePath(QStringLiteral("p%1.jpg").arg(i)), "JPEG", 85);
    for (int i = 0; i < cells; ++i) {
        Attachment a;
        a.id = QStringLiteral("a%1").arg(i);
        a.name = QStringLiteral("p%1.jpg").arg(i % distinct);
        a.mime = QStringLiteral("image/jpeg");
        a.localPath = files.filePath(a.name);
        a.size = QFileInfo(*a.localPath).size();
        items.append(a);
    }
    AttachmentPathCache paths;
    SharedMediaGrid grid(&paths);
    grid.setItems(items);

    QQmlEngine engine;
    setUpEngine(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("benchGrid"), &grid);
    QQmlComponent component(&engine);
    std::unique_ptr<QObject> root;
    QQuickWindow *window = createProbeWindow(component, root, R"(
import QtQuick
import Varnel.Ui
Window {
    width: 420
    height: 800
    visible: true
    SharedMediaGridView { anchors.fill: parent; grid: benchGrid }
}
)",
                                             QStringLiteral("qrc:/shared_media_probe.qml"));
    if (!window)
        return 3;
    auto *view = window->findChild<QQuickItem *>(QStringLiteral("sharedGrid"));
    if (!view)
        return 4;

    const double step = flickStep(view);
    const std::vector<double> frames = timeFlickToEnd(window, view);
    if (frames.empty())
        return 5;
    std::printf("cells %d\ndistinct_files %d\nstep_px %.1f\n", cells, distinct, step);
    printFrameTimes(frames);
    return 0;
}
