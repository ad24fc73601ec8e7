// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the interface layers only (they link varnel_ui).
#include "app_state_fixture.h"
#include "gui_input.h"

#include "ui/bridge/qml_dialog_host.h"
#include "ui/bridge/ui_services.h"
#include "ui/engine_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <optional>

// A window with the real dialog layer, over a started state and the window's dialog host, for
// tests that answer dialogs as a user would. open() in init(), close() in cleanup().
class DialogLayerWindow
{
public:
    AppStateFixture fixture;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QmlDialogHost> host;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    void open()
    {
        state = fixture.start();
        host = std::make_unique<QmlDialogHost>(nullptr);
        ui_services::install(state.get(), host.get());
        engine = std::make_unique<QQmlApplicationEngine>();
        setUpEngine(*engine);
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import Varnel.Ui

ApplicationWindow {
    width: 800
    height: 700
    visible: true
    DialogLayer { anchors.fill: parent }
}
)");
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void close()
    {
        engine.reset();
        host.reset();
        ui_services::install(nullptr, nullptr);
        state.reset();
        window = nullptr;
    }

    QQuickItem *waitForItem(const QString &name)
    {
        QQuickItem *item = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            item = window->findChild<QQuickItem *>(name);
            return item && item->isVisible();
        });
        return shown ? item : nullptr;
    }

    void click(const QString &name)
    {
        QQuickItem *item = waitForItem(name);
        QVERIFY2(item, qPrintable(name));
        // Popups animate in; click once they stand still.
        QTest::qWait(300);
        clickItem(window, item);
    }
};

// Runs the task to its end while the window answers; the result is read afterwards.
template<typename T>
struct Pending
{
    std::optional<T> result;
    bool done = false;
};

template<typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, Pending<T> *into)
{
    into->result = co_await task;
    into->done = true;
}
