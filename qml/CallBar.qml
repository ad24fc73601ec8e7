// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A minimised call: a thin green bar over the program with the peer and the status; a tap
// opens the call screen again.
Rectangle {
    id: bar
    objectName: "callBar"

    required property var call
    signal tapped()

    height: 34
    color: "#4FAE4E"

    Row {
        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "call"
            size: 16
            color: "white"
        }
        CallTicker {
            objectName: "callBarText"
            anchors.verticalCenter: parent.verticalCenter
            call: bar.call
            prefix: bar.call ? bar.call.peerName + " \u00B7 " : ""
            font.weight: 600
        }
    }
    TapHandler {
        onTapped: bar.tapped()
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
