// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A floating message at the bottom that goes by itself.
Rectangle {
    id: bar
    property alias text: label.text

    function show(message) {
        label.text = message
        visible = true
        hideTimer.restart()
    }

    visible: false
    z: 1000
    radius: 8
    color: Theme.dark ? "#E6E1E5" : "#323232"
    width: Math.min(label.implicitWidth + 32, parent ? parent.width - 48 : 480)
    height: label.implicitHeight + 28

    Label {
        id: label
        objectName: "snackText"
        anchors.fill: parent
        anchors.margins: 14
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Theme.dark ? "#1C1B1F" : "#F4EFF4"
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: bar.visible = false
    }

    MouseArea {
        anchors.fill: parent
        onClicked: bar.visible = false
    }
}
