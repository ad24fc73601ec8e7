// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The composer's row while a voice note records: a blinking red dot, the time, the input level,
// and either the hint to slide left (held) or the cancel and send buttons (locked).
Item {
    id: bar
    objectName: "recordingBar"

    required property RecordButtonState recordState

    implicitHeight: 48

    Row {
        id: status
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            objectName: "recordingDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            radius: 6
            color: Theme.error
            SequentialAnimation on opacity {
                running: bar.visible
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0; duration: 700 }
                NumberAnimation { from: 0; to: 1; duration: 700 }
            }
        }
        Text {
            objectName: "recordingTime"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.recordState.timeText
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 16 * Theme.textScale
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            Rectangle {
                objectName: "recordingLevel"
                anchors.centerIn: parent
                width: 6 + 18 * bar.recordState.level
                height: width
                radius: width / 2
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 90 / 255)
                Behavior on width { NumberAnimation { duration: 80 } }
            }
        }
    }

    Text {
        objectName: "slideToCancel"
        visible: !bar.recordState.locked
        anchors.verticalCenter: parent.verticalCenter
        // Centred, slid with the drag, but never over the time in a narrow window.
        x: Math.max(status.x + status.width + 12,
                    (parent.width - width) / 2 + Math.max(-120, Math.min(0, bar.recordState.dragDx)) / 2)
        opacity: Math.max(0.2, Math.min(1, bar.recordState.dragDx / 160 + 1))
        text: "‹ " + Tr.t("slide_to_cancel")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 14 * Theme.textScale
    }

    Row {
        visible: bar.recordState.locked
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Button {
            objectName: "recordingCancel"
            flat: true
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("cancel")
            palette.buttonText: Theme.error
            contentItem: Text {
                text: parent.text
                color: Theme.error
                font.pixelSize: 14 * Theme.textScale
                font.weight: 600
            }
            onClicked: bar.recordState.cancelVoice()
        }
        ToolButton {
            objectName: "recordingSend"
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            icon.source: "image://icon/send/" + Theme.primary
            icon.width: 28
            icon.height: 28
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("send")
            onClicked: bar.recordState.sendVoice()
        }
    }
}
