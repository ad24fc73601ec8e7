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

#include "frame_times.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

int main(int argc, char **argv)
{
    useProbeRendering();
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
    std::unique_ptr<QObject> root;
    QQuickWindow *window = createProbeWindow(component, root, R"(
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
                                             QStringLiteral("qrc:/home_flick.qml"));
    if (!window)
        return 3;
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("homeChats"));
    if (!list)
        return 4;

    const double step = flickStep(list);
    const std::vector<double> frames = timeFlickToEnd(window, list);
    if (frames.empty())
        return 5;
    printFrameTimes(frames);
    std::printf("step_px %.1f\nrows %d\n", step, chats.count());
    return 0;
}
