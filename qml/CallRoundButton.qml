// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A round button of the call screen with its caption below: filled with its colour, or white
// while active, or a light veil. A pulsing one breathes for as long as it exists.
Item {
    id: button

    property string icon
    property string label
    property color fill: "transparent"
    property bool active: false
    property bool pulse: false
    signal tapped()

    readonly property bool coloured: fill.a > 0

    implicitWidth: 76
    implicitHeight: circle.height + 6 + caption.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: circle
        objectName: "roundButtonCircle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 62
        height: 62
        radius: 31
        color: button.coloured ? button.fill : button.active ? "white" : Qt.rgba(1, 1, 1, 0.24)

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: tap.pressed ? 0.18 : hover.hovered ? 0.08 : 0
        }
        Icon {
            anchors.centerIn: parent
            name: button.icon
            size: 28
            color: !button.coloured && button.active ? Qt.rgba(0, 0, 0, 0.87) : "white"
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler {
            id: tap
            onTapped: button.tapped()
        }

        SequentialAnimation on scale {
            running: button.pulse
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 1.08; duration: 900; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.08; to: 1.0; duration: 900; easing.type: Easing.InOutQuad }
        }
    }
    Label {
        id: caption
        objectName: "roundButtonCaption"
        anchors { top: circle.bottom; topMargin: 6; horizontalCenter: parent.horizontalCenter }
        width: button.width
        text: button.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12.5 * Theme.textScale
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
