// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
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

    // Set by the desktop shell: the close button then only asks it (hide to the tray or quit).
    property bool closeHandledByShell: false
    onClosing: function(close) {
        if (closeHandledByShell)
            close.accepted = false
    }

    Root {
        anchors.fill: parent
        anchors.topMargin: callOverlay.barHeight
    }

    DialogLayer {
        anchors.fill: parent
        anchors.topMargin: callOverlay.barHeight
    }

    CallOverlay {
        id: callOverlay
        anchors.fill: parent
    }
}
