// SPDX-License-Identifier: GPL-3.0-or-later
// Lists every chat of a workspace in the home list's rows, then scrolls from the top to the end
// by one frame of the fastest flick and reports its frame times as "name value" lines on
// standard output: frames, worst_ms, p99_ms, median_ms, over_16ms, step_px and rows.
// Arguments: database, key, viewer id, and optionally "floor": plain rows of the same height
// instead of the chat rows, for what scrolling costs on this machine without them.
#include "data/database.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/engine_setup.h"
#include "ui/home/home_chat_list_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

int main(int argc, char **argv)
{
    // One thread and no wait for the display's refresh: a frame's time is its own work.
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString me = QString::fromLocal8Bit(argv[3]);
    const bool floor = argc > 4 && qstrcmp(argv[4], "floor") == 0;

    QTemporaryDir files;
    LocalWorkspace workspace(AppDatabase::open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])),
                             files.path());
    LocalDemoRepository repo(workspace, me);
    HomeChatListModel chats;
    chats.setMeId(me);
    chats.setChats(QCoro::waitFor(repo.listChats()));

    QQmlEngine engine;
    setUpEngine(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("listedChats"), &chats);
    engine.rootContext()->setContextProperty(QStringLiteral("floor"), floor);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Varnel.Ui
Window {
    width: 420
    height: 800
    visible: true
    color: Theme.surface
    ListView {
        objectName: "homeChats"
        anchors.fill: parent
        reuseItems: true
        model: listedChats
        delegate: floor ? plainRow : chatRow
        Component { id: chatRow; ChatListRow { width: ListView.view.width; listModel: listedChats } }
        Component { id: plainRow; Rectangle { width: ListView.view.width; height: 72; color: Theme.surface } }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/home_flick.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 3;
    }
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("homeChats"));
    if (!list)
        return 4;

    std::vector<double> frames;
    QElapsedTimer sinceStep;
    int settled = 0;
    // The fastest a flick moves the list, one frame's worth at 60 frames a second.
    const double step = list->property("maximumFlickVelocity").toDouble() / 60;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (settled < 10) {
            ++settled;
            window->update();
            return;
        }
        if (sinceStep.isValid())
            frames.push_back(double(sinceStep.nsecsElapsed()) / 1e6);
        const double end = list->property("originY").toDouble() + list->property("contentHeight").toDouble()
                         - list->height();
        const double y = list->property("contentY").toDouble();
        if (y >= end - 0.5) {
            QCoreApplication::quit();
            return;
        }
        sinceStep.start();
        list->setProperty("contentY", std::min(end, y + step));
        window->update();
    });
    window->update();
    QGuiApplication::exec();

    if (frames.empty())
        return 5;
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
    const double median = sorted[sorted.size() / 2];
    std::printf("frames %zu\nworst_ms %.3f\np99_ms %.3f\nmedian_ms %.3f\nover_16ms %zu\nstep_px %.1f\nrows %d\n",
                frames.size(), sorted.back(), p99, median,
                size_t(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms >= 16; })), step,
                chats.count());
    return 0;
}
