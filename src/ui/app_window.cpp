// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app_window.h"

#include "calls/call_manager.h"
#include "core/completion.h"
#include "core/detach.h"
#include "i18n.h"
#include "ui/bridge/qml_dialog_host.h"
#include "ui/bridge/toolkit_translations.h"
#include "ui/bridge/ui_services.h"
#include "ui/calls/app_calls.h"
#include "ui/calls/call_seams.h"
#include "ui/chat/attachment_opener.h"
#include "ui/chat/composer_state.h"
#include "ui/desktop/desktop_shell.h"
#include "ui/desktop/notifications.h"
#include "ui/desktop/sound_effect_player.h"
#include "ui/desktop/sounds.h"
#include "ui/desktop/system_tray_icon.h"
#include "ui/desktop/toast_service.h"
#include "ui/desktop/tray_icon.h"
#include "ui/engine_setup.h"
#include "ui/files/native_file_picker.h"
#include "ui/home/home_services.h"
#include "ui/files/save_as.h"
#include "ui/theme/font_setup.h"
#include "ui/updates/update_services.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QPointer>
#include <QUrl>

namespace {

// Assembles the program around one AppState, shows the root view and takes everything down again
// in a set order. The constructor makes the state, sounds, calls and QML engine and installs the
// process-wide services. start() loads the root view, then creates the shell and the
// notifications, which build on its window, and launches _startUp(), a coroutine that awaits one
// step after another. The destructor withdraws what was installed before the objects behind it go.
QCoro::Task<void> quitThrough(QPointer<DesktopShell> shell)
{
    if (shell)
        shell->quit();
    co_return;
}

} // namespace

AppWindow::AppWindow(AppEnvironment environment, DesktopSeams desktop)
    : _state(std::make_unique<AppState>(std::move(environment)))
    , _dialogs(std::make_unique<QmlDialogHost>(nullptr))
    , _toolkitTexts(std::make_unique<ToolkitTranslations>())
    , _desktop(std::move(desktop))
    , _startup(std::make_shared<Completion<void>>())
{
    // Filled in before Sounds is made, because Sounds takes the factory in its constructor.
    if (!_desktop.sounds)
        _desktop.sounds = std::make_shared<SoundEffectPlayerFactory>();
    _sounds = std::make_unique<Sounds>(_desktop.sounds, _state->clock());
    _calls = std::make_unique<AppCalls>(_desktop.calls ? *_desktop.calls : CallSeams{}, _state->clock());
    // The state gets a plain pointer into _calls, which is why the destructor takes it back before
    // _calls is reset.
    _state->setCallService(&_calls->manager());
    ComposerState::installSounds(_sounds.get());
    // The QML singletons find the state and the dialog host through ui_services in their create()
    // functions, so this must come before start() loads the root view.
    ui_services::install(_state.get(), _dialogs.get());
    installNativeFilePicker();
    // A received program can be saved instead of opened.
    AttachmentOpener::installSaveAs([](QString sourcePath, QString suggestedName) {
        return saveFileAs(std::move(sourcePath), std::move(suggestedName), ::tr(QStringLiteral("save_as")));
    });
    installFonts();
    _engine = std::make_unique<QQmlApplicationEngine>();
    setUpEngine(*_engine);
}

AppWindow::~AppWindow()
{
    *_alive = false;
    // These services hold raw pointers to the shell and the notifications, so they are withdrawn
    // before those two are reset.
    home_services::install({});
    update_services::install({});
    _notifications.reset();
    _shell.reset();
    // The QML objects go with the engine while the state and the dialog host they refer to still
    // exist.
    _engine.reset();
    _dialogs->dismissAll();
    ui_services::install(nullptr, nullptr);
    // The sessions the state still holds detach from a manager that is gone.
    _state->setCallService(nullptr);
    _calls.reset();
    ComposerState::installSounds(nullptr);
    AttachmentOpener::installSaveAs({});
}

void AppWindow::start()
{
    _engine->load(QUrl(QStringLiteral("qrc:/Varnel/Ui/Main.qml")));
    // Null when nothing was loaded or the root object is not a QQuickWindow.
    auto *window = qobject_cast<QQuickWindow *>(_engine->rootObjects().value(0));
    std::unique_ptr<TrayIcon> tray = _desktop.tray ? _desktop.tray() : SystemTrayIcon::createIfAvailable();
    _shell = std::make_unique<DesktopShell>(window, std::move(tray), [this] { _endProgram(); });
    _notifications = std::make_unique<Notifications>(_desktop.toasts ? _desktop.toasts() : makeSystemToasts(),
                                                     *_sounds, *_shell);
    home_services::install(HomeServices{.sounds = _sounds.get(),
                                        .soundOptions = _sounds.get(),
                                        .notifications = _notifications.get(),
                                        .shell = _shell.get()});
    _calls->connectNotifications(*_notifications);
    // The updater's callback carries a QPointer instead of this, so a quit asked for after the
    // shell is gone does nothing in quitThrough().
    const QPointer<DesktopShell> shell = _shell.get();
    update_services::install({std::make_shared<Updater>(_desktop.updater ? *_desktop.updater : UpdaterEnvironment{}),
                              [shell] { return quitThrough(shell); }});
    // The shell is the context object of both connections: they end when the destructor resets it,
    // although the state lives longer.
    QObject::connect(_state.get(), &AppState::changed, _shell.get(), [this] { _syncSounds(); });
    QObject::connect(_state.get(), &AppState::settingsSaveFailed, _shell.get(),
                     [this] { _dialogs->showInfo(::tr(QStringLiteral("error_storage"))); });
    detach(_startUp());
}

void AppWindow::_syncSounds()
{
    const Settings &settings = _state->settings();
    // Sounds on with notifications muted gives false; sendSound is handed over separately,
    // whatever this yields.
    _sounds->enabled = settings.sounds && !settings.notificationsMuted;
    _sounds->sendSound = settings.sendSound;
    _sounds->setNotifyTone(settings.notifySound);
}

// An injected endProgram replaces both steps below. Otherwise the engine goes first, and only then
// is the event loop told to stop.
void AppWindow::_endProgram()
{
    if (_desktop.endProgram) {
        _desktop.endProgram();
        return;
    }
    _engine.reset();
    QCoreApplication::exit(0);
}

QCoro::Task<void> AppWindow::started()
{
    // The local copy keeps the completion alive for the waiting caller even if the window is
    // destroyed meanwhile.
    const auto startup = _startup;
    co_await startup->ready();
}

QCoro::Task<void> AppWindow::_startUp()
{
    const auto startup = _startup;
    // Expires with the window's members, so after each wait it tells whether this may still be
    // touched.
    const std::weak_ptr<bool> alive = _alive;
    // None of these throws: a failure is the error phase, or a line in the debug output and a
    // window that works without a tray or notification server.
    co_await _state->init();
    if (alive.expired())
        co_return;
    _syncSounds();
    co_await _shell->init(*_state);
    if (alive.expired())
        co_return;
    co_await _notifications->init(*_state);
    if (alive.expired())
        co_return;
    _sounds->warmUp();
    _calls->warmUp();
    // What an earlier update left, also a partial download.
    update_services::get().updater->cleanUp();
    startup->setValue();
}
