// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The record button: hold for a voice note (or, in video-note mode, the round recorder), tap
// to switch the mode. While recording it grows and fills with the accent; until the recording
// is locked, an arrow above it points up to the lock.
Item {
    id: button
    objectName: "recordButton"

    required property RecordButtonState recordState

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        id: disc
        objectName: "recordDisc"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -2
        readonly property bool active: button.recordState.recording
        width: active ? 52 : 48
        height: width
        radius: width / 2
        color: active ? Theme.accent : "transparent"
        Behavior on width { NumberAnimation { duration: 150 } }
        Behavior on color { ColorAnimation { duration: 150 } }

        Icon {
            id: modeIcon
            objectName: "recordIcon"
            anchors.centerIn: parent
            name: button.recordState.videoMode ? "videocam" : "mic"
            size: 27
            color: disc.active ? "white" : Theme.onSurfaceVariant
            Behavior on name {
                SequentialAnimation {
                    NumberAnimation { target: modeIcon; property: "scale"; to: 0.4; duration: 90 }
                    PropertyAction {}
                    NumberAnimation { target: modeIcon; property: "scale"; to: 1; duration: 90 }
                }
            }
        }
        Icon {
            objectName: "recordLockArrow"
            visible: disc.active && !button.recordState.locked
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: modeIcon.top
            name: "arrow_downward"
            rotation: 180
            size: 14
            color: Qt.rgba(1, 1, 1, 200 / 255)
        }
    }

    MouseArea {
        id: gesture
        objectName: "recordGesture"
        anchors.fill: parent
        preventStealing: true
        property point origin
        onPressed: mouse => {
            origin = Qt.point(mouse.x, mouse.y)
            button.recordState.press()
        }
        onPositionChanged: mouse => button.recordState.move(mouse.x - origin.x, mouse.y - origin.y)
        onReleased: button.recordState.release()
        onCanceled: button.recordState.release()
    }
}
