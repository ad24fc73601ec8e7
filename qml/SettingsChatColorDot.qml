// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// One accent colour: a 44 px circle, ringed in its own colour and checked when selected.
Item {
    id: dot

    property color color
    property bool selected: false
    signal tapped()

    implicitWidth: 44
    implicitHeight: 44

    Rectangle {
        objectName: "colorDotRing"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2.5
        border.color: dot.selected ? dot.color : "transparent"
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 2.5 + 3
        radius: width / 2
        color: dot.color
        Icon {
            anchors.centerIn: parent
            name: "check"
            size: 20
            color: "white"
            opacity: dot.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
        }
    }
    // The circle is the tap area.
    TapHandler {
        onTapped: (point) => {
            const dx = point.position.x - dot.width / 2
            const dy = point.position.y - dot.height / 2
            if (dx * dx + dy * dy <= dot.width * dot.width / 4)
                dot.tapped()
        }
    }
}
