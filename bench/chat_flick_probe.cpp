// SPDX-License-Identifier: GPL-3.0-or-later
// Opens one chat of a workspace in the message list, grows the window to the given number of
// messages, then scrolls from the newest row through that many rows by one frame of the fastest flick
// (the list pages further back on its way, as it does for a user) and reports
// its frame times as "name value" lines on standard output: frames, worst_ms, p99_ms, median_ms,
// over_16ms, step_px and rows.
// Arguments: database, key, viewer id, chat id, rows[, "sync"].
#include "core/time.h"
#include "data/database.h"
#include "repo/local_repository.h"
#include "repo/local_workspace.h"
#include "ui/chat/chat_view_state.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/view_timer.h"
#include "ui/engine_setup.h"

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
    if (argc < 6)
        return 2;
    const QString chatId = QString::fromLocal8Bit(argv[4]);
    const int rows = QString::fromLocal8Bit(argv[5]).toInt();

    QTemporaryDir files;
    LocalWorkspace workspace(AppDatabase::open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])),
                             files.path());
    LocalDemoRepository repo(workspace, QString::fromLocal8Bit(argv[3]));
    ChatViewState chat(repo, chatId, nullptr, Clock::system(), ViewTimerFactory::qt());
    chat.start();
    while (chat.loading())
        QCoreApplication::processEvents();
    while (chat.messageCount() < rows && chat.hasMore())
        QCoro::waitFor(chat.loadOlder());

    QQmlEngine engine;
    setUpEngine(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("flickedChat"), &chat);
    QQmlComponent component(&engine);
    std::unique_ptr<QObject> root;
    QQuickWindow *window = createProbeWindow(component, root, R"(
import QtQuick
import Varnel.Ui
Window {
    width: 480
    height: 800
    visible: true
    AttachmentFiles { id: files; repository: flickedChat.repository }
    LinkPreviews { id: previews; repository: flickedChat.repository }
    ChatMessageList { anchors.fill: parent; chat: flickedChat; files: files; previews: previews }
}
)",
                                             QStringLiteral("qrc:/flick.qml"));
    if (!window)
        return 3;
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("messageList"));
    if (!list)
        return 4;
    // As in the program, whose application engine does this for its windows: delegates the list
    // builds ahead of the viewport are then made a slice per frame. "sync" leaves the engine
    // without, so every delegate is made whole in the frame that asks for it.
    if (argc < 7 || qstrcmp(argv[6], "sync") != 0)
        engine.setIncubationController(window->incubationController());

    // The fastest a flick moves the list, one frame's worth at 60 frames a second.
    const double step = list->property("maximumFlickVelocity").toDouble() / 60;
    const std::vector<double> frames = timeFrames(window, [list, step, rows] {
        const double top = list->property("originY").toDouble() - list->property("topMargin").toDouble();
        const double y = list->property("contentY").toDouble();
        // Through the given number of rows (older pages keep coming while the list moves), or to
        // the far end of a shorter chat.
        int topRow = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, topRow), Q_ARG(qreal, 10.0), Q_ARG(qreal, y + 10));
        if (y <= top + 0.5 || topRow >= rows - 1)
            return false;
        list->setProperty("contentY", std::max(top, y - step));
        return true;
    });
    if (frames.empty())
        return 5;
    printFrameTimes(frames);
    std::printf("step_px %.1f\nrows %d\n", step, chat.messageCount());
    return 0;
}
