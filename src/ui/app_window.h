// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "state/app_state.h"
#include "ui/desktop/desktop_seams.h"

#include <QCoro/QCoroTask>

#include <memory>

class AppCalls;
template<typename T>
class Completion;
class DesktopShell;
class Notifications;
class QQmlApplicationEngine;
class QmlDialogHost;
class Sounds;
class ToolkitTranslations;

// The program's window: the one application state, the dialog host and the QML engine with the
// root view, and the start-up steps in their fixed order. Tests build it with their own
// environment and drive the real root view.
class AppWindow
{
public:
    explicit AppWindow(AppEnvironment environment = {}, DesktopSeams desktop = {});
    ~AppWindow();

    // Shows the root view (its first frame is the loading page), then starts the state.
    void start();
    // Completes when start-up has run (the phase after loading is set).
    QCoro::Task<void> started();

    AppState &state() { return *_state; }
    QQmlApplicationEngine &engine() { return *_engine; }
    QmlDialogHost &dialogs() { return *_dialogs; }
    // The desktop services; the shell and the notifications exist once start() ran.
    Sounds &sounds() { return *_sounds; }
    DesktopShell *shell() { return _shell.get(); }
    Notifications *notifications() { return _notifications.get(); }
    AppCalls &calls() { return *_calls; }

private:
    QCoro::Task<void> _startUp();
    // Until a home screen does it: the sound switches follow the settings.
    void _syncSounds();
    void _endProgram();

    std::unique_ptr<AppState> _state;
    std::unique_ptr<QmlDialogHost> _dialogs;
    std::unique_ptr<ToolkitTranslations> _toolkitTexts;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    DesktopSeams _desktop;
    std::unique_ptr<Sounds> _sounds;
    std::unique_ptr<DesktopShell> _shell;
    std::unique_ptr<Notifications> _notifications;
    std::unique_ptr<AppCalls> _calls;
    std::shared_ptr<Completion<void>> _startup;
    // Read by the start-up steps after each wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
