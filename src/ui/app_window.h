// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/app_state.h"

#include <QCoro/QCoroTask>

#include <memory>

template<typename T>
class Completion;
class QQmlApplicationEngine;
class QmlDialogHost;
class ToolkitTranslations;

// The program's window: the one application state, the dialog host and the QML engine with the
// root view, and the start-up steps in their fixed order. Tests build it with their own
// environment and drive the real root view.
class AppWindow
{
public:
    explicit AppWindow(AppEnvironment environment = {});
    ~AppWindow();

    // Shows the root view (its first frame is the loading page), then starts the state.
    void start();
    // Completes when start-up has run (the phase after loading is set).
    QCoro::Task<void> started();

    AppState &state() { return *_state; }
    QQmlApplicationEngine &engine() { return *_engine; }
    QmlDialogHost &dialogs() { return *_dialogs; }

private:
    QCoro::Task<void> _startUp();

    std::unique_ptr<AppState> _state;
    std::unique_ptr<QmlDialogHost> _dialogs;
    std::unique_ptr<ToolkitTranslations> _toolkitTexts;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    std::shared_ptr<Completion<void>> _startup;
};
