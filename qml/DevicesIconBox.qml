// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A device's kind: a white icon on a rounded coloured square.
Rectangle {
    property string iconName
    implicitWidth: 30
    implicitHeight: 30
    radius: 8
    Icon {
        anchors.centerIn: parent
        name: parent.iconName
        size: 19
        color: "white"
    }
}
