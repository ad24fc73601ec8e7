// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"
#include "core/time.h"
#include "ui/app_window.h"

#include <QApplication>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

int main(int argc, char **argv)
{
    timeutil::pinLocalZone();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));
    QCoreApplication::setApplicationVersion(appVersion());
    // The tray keeps the program running when the window hides; quitting is explicit.
    QApplication::setQuitOnLastWindowClosed(false);

    AppWindow window;
    window.start();
    const int code = QApplication::exec();
    // Pooled workers that used OpenSSL must be gone before its exit handlers free what they hold
    // (bounded: a worker stuck in a call must not keep the process from ending).
    QThreadPool::globalInstance()->waitForDone(5000);
    return code;
}
