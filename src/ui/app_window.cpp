// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app_window.h"

#include "core/completion.h"
#include "core/detach.h"
#include "ui/bridge/qml_dialog_host.h"
#include "ui/bridge/toolkit_translations.h"
#include "ui/bridge/ui_services.h"
#include "ui/engine_setup.h"
#include "ui/files/native_file_picker.h"
#include "ui/theme/font_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

AppWindow::AppWindow(AppEnvironment environment)
    : _state(std::make_unique<AppState>(std::move(environment)))
    , _dialogs(std::make_unique<QmlDialogHost>(nullptr))
    , _toolkitTexts(std::make_unique<ToolkitTranslations>())
    , _startup(std::make_shared<Completion<void>>())
{
    ui_services::install(_state.get(), _dialogs.get());
    installNativeFilePicker();
    // Once per process: a later window (tests open several) would only be warned.
    if (QQuickStyle::name() != QStringLiteral("Material"))
        QQuickStyle::setStyle(QStringLiteral("Material"));
    installFonts();
    _engine = std::make_unique<QQmlApplicationEngine>();
    setUpEngine(*_engine);
}

AppWindow::~AppWindow()
{
    _engine.reset();
    _dialogs->dismissAll();
    ui_services::install(nullptr, nullptr);
}

void AppWindow::start()
{
    _engine->load(QUrl(QStringLiteral("qrc:/Varnel/Ui/Main.qml")));
    detach(_startUp());
}

QCoro::Task<void> AppWindow::started()
{
    const auto startup = _startup;
    co_await startup->ready();
}

QCoro::Task<void> AppWindow::_startUp()
{
    const auto startup = _startup;
    // Never throws: a failure is the error phase.
    co_await _state->init();
    // The desktop shell, the notifications and the updater's clean-up follow here once they exist.
    startup->setValue();
}
