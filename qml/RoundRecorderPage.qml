// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The round-note recorder over the chat: the camera's preview in a circle inside a ring that
// fills over the minute, the time, and cancel, record or send, and switch camera. A tap beside
// it does nothing; Esc leaves, which drops the recording.
Popup {
    id: page
    objectName: "roundRecorderPage"

    required property ComposerState composer
    readonly property alias pageState: recorder

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: null
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 221 / 255) }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }

    readonly property real diameter: Math.min(0.8 * Math.min(width, height), 360)

    RoundRecorderPageState {
        id: recorder
        composer: page.composer
        previewSink: preview.videoSink
        onClosedChanged: if (closed) page.close()
    }

    onOpened: recorder.open()
    // Closed by Esc or from outside: whatever was recording goes.
    onClosed: recorder.leave()

    contentItem: Item {
        Item {
            id: ringArea
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -40
            width: page.diameter + 12
            height: width

            BubbleProgressRing {
                anchors.fill: parent
                stroke: 4
                color: Qt.rgba(1, 1, 1, 61 / 255)
                value: 1
            }
            BubbleProgressRing {
                objectName: "roundRecorderRing"
                anchors.fill: parent
                visible: recorder.recording
                stroke: 4
                color: "white"
                value: recorder.progress
            }
            RoundVideoPicture {
                id: preview
                objectName: "roundRecorderPreview"
                anchors.centerIn: parent
                width: page.diameter
                height: width
                fill: "black"
                BubbleProgressRing {
                    visible: !recorder.ready && recorder.error === ""
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    stroke: 3
                    color: "white"
                    value: -1
                    RotationAnimator on rotation {
                        running: parent.visible
                        from: 0; to: 360; duration: 900
                        loops: Animation.Infinite
                    }
                }
                Rectangle {
                    visible: recorder.error !== ""
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 24, errorText.implicitWidth + 48)
                    height: errorText.implicitHeight + 48
                    color: "black"
                    Text {
                        id: errorText
                        objectName: "roundRecorderError"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.parent.width - 72)
                        text: recorder.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: "white"
                    }
                }
            }
        }

        Text {
            objectName: "roundRecorderTime"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: ringArea.bottom
            anchors.topMargin: 16
            text: recorder.timeText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18 * Theme.textScale
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 32

            ToolButton {
                objectName: "roundRecorderCancel"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                icon.source: "image://icon/delete/white"
                icon.width: 30
                icon.height: 30
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("cancel")
                onClicked: recorder.cancel()
            }
            ToolButton {
                objectName: "roundRecorderMain"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                enabled: recorder.canRecord
                opacity: enabled ? 1 : 0.4
                icon.source: recorder.recording ? "image://icon/send/white" : "image://icon/videocam/" + Theme.error
                icon.width: 36
                icon.height: 36
                ToolTip.visible: hovered
                ToolTip.text: Tr.t(recorder.recording ? "send" : "record")
                onClicked: recorder.recordOrSend()
            }
            ToolButton {
                objectName: "roundRecorderSwitch"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.NoFocus
                enabled: recorder.canSwitch
                opacity: enabled ? 1 : 0.4
                icon.source: "image://icon/switch_camera/white"
                icon.width: 30
                icon.height: 30
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("switch_camera")
                onClicked: recorder.switchCamera()
            }
        }
    }
}
