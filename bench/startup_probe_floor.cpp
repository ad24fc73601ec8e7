// SPDX-License-Identifier: GPL-3.0-or-later
// The least a window of ours can cost: the same application, style and engine as the program,
// showing a label, a text field and a button. Interactive at its first frame.
#include "startup_report.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    width: 1100
    height: 720
    visible: true
    ColumnLayout {
        anchors.centerIn: parent
        Label { text: "Varnel" }
        TextField { placeholderText: "name" }
        Button { text: "OK" }
    }
}
)");
    auto *shown = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!shown)
        return 3;
    bench::StartupReport report(shown);
    report.markInteractive();
    return QApplication::exec();
}
