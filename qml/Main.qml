// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varnel.Ui

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Varnel"
    width: 1100
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.bar
    Material.background: Theme.background
    Material.foreground: Theme.onSurface
    color: Theme.background
    font.pixelSize: 14 * Theme.textScale

    // Until the tray exists, closing the window ends the program.
    onClosing: Qt.quit()

    Root {
        anchors.fill: parent
    }

    DialogLayer {
        anchors.fill: parent
    }
}
