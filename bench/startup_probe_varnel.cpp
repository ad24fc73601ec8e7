// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start as main() does it, over the data folder given as the only argument, with
// the platform's keychain; reports its first frame and the first frame after start-up.
#include "core/time.h"
#include "startup_report.h"

#include "ui/app_window.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Varnel_UiPlugin)

namespace {

QCoro::Task<void> reportWhenStarted(AppWindow *window, bench::StartupReport *report)
{
    co_await window->started();
    report->markInteractive();
}

} // namespace

int main(int argc, char **argv)
{
    timeutil::pinLocalZone();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2)
        return 2;

    AppWindow window(AppEnvironment{.dataDir = QString::fromLocal8Bit(argv[1])});
    window.start();
    auto *shown = qobject_cast<QQuickWindow *>(window.engine().rootObjects().value(0));
    if (!shown)
        return 3;
    bench::StartupReport report(shown);
    // Lives as long as the loop; a start-up that never ends shows as a missing line.
    QCoro::Task<void> waiting = reportWhenStarted(&window, &report);
    return QApplication::exec();
}
