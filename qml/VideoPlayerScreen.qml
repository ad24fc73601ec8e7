// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A video on a page of its own: it plays at once; the controls fade 3 s after the last touch
// while it plays. Esc closes, Space plays or pauses, the arrows seek 5 s.
FocusScope {
    id: page
    objectName: "videoPlayerScreen"

    // The local file, or the attachment that the chat's files fetch first.
    property string path
    property var attachment
    property AttachmentFiles files
    property string title
    signal saveRequested()

    readonly property alias playerState: player

    function close() {
        player.close()
        Navigator.close(page)
    }

    focus: true
    Component.onCompleted: forceActiveFocus()
    StackView.onActivated: forceActiveFocus()
    StackView.onRemoved: player.close()
    Component.onDestruction: player.close()

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape)
            page.close()
        else if (event.key === Qt.Key_Space)
            player.toggle()
        else if (event.key === Qt.Key_Left)
            player.seekBy(-5)
        else if (event.key === Qt.Key_Right)
            player.seekBy(5)
        else
            return
        event.accepted = true
    }

    VideoPlayerState {
        id: player
        path: page.path
        attachment: page.attachment ? page.attachment : ({})
        files: page.files
        videoSink: output.videoSink
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    VideoView {
        id: output
        objectName: "videoOutput"
        anchors.fill: parent
        visible: player.initialised && !player.error
    }
    BubbleProgressRing {
        objectName: "videoLoading"
        visible: !player.initialised && !player.error
        anchors.centerIn: parent
        width: 40
        height: 40
        stroke: 3
        color: "white"
        value: -1
    }
    Text {
        objectName: "videoError"
        visible: player.error
        anchors.centerIn: parent
        text: Tr.t("error_media_play")
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 15 * Theme.textScale
    }

    // Everywhere on the page: movement shows the controls, a tap shows them or plays and pauses.
    MouseArea {
        objectName: "videoSurface"
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: player.showControls()
        onClicked: player.tap()
        onDoubleClicked: player.toggle()
    }

    Item {
        id: controls
        objectName: "videoControls"
        anchors.fill: parent
        opacity: player.controlsShown ? 1 : 0
        visible: opacity > 0
        enabled: player.controlsShown
        Behavior on opacity { NumberAnimation { duration: 200 } }

        Rectangle {
            objectName: "videoTopBar"
            width: parent.width
            height: 56
            color: Qt.rgba(0, 0, 0, 0.45)
            ToolButton {
                id: back
                objectName: "videoBack"
                icon.color: "white"
                anchors.verticalCenter: parent.verticalCenter
                icon.source: "image://icon/arrow_back/white"
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("back")
                onClicked: page.close()
            }
            Text {
                objectName: "videoTitle"
                anchors { left: back.right; right: save.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 16 * Theme.textScale
            }
            ToolButton {
                id: save
                objectName: "videoSave"
                icon.color: "white"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                icon.source: "image://icon/download/white"
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("save_as")
                onClicked: page.saveRequested()
            }
        }

        Rectangle {
            objectName: "videoBottomBar"
            anchors.bottom: parent.bottom
            width: parent.width
            height: bar.height + 12
            color: Qt.rgba(0, 0, 0, 0.45)
            Row {
                id: bar
                x: 8
                y: 4
                width: parent.width - 16
                height: 40
                spacing: 8
                ToolButton {
                    objectName: "videoPlay"
                    icon.color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: player.initialised && !player.error
                    icon.source: "image://icon/" + (player.playing ? "pause" : "play_arrow") + "/white"
                    icon.width: 32
                    icon.height: 32
                    onClicked: player.toggle()
                }
                Text {
                    id: positionText
                    objectName: "videoPosition"
                    anchors.verticalCenter: parent.verticalCenter
                    text: player.positionText
                    color: "white"
                    font.pixelSize: 13 * Theme.textScale
                }
                BubbleMediaSlider {
                    objectName: "videoSlider"
                    anchors.verticalCenter: parent.verticalCenter
                    width: bar.width - x - durationText.width - volume.width - 2 * bar.spacing
                    enabled: player.sliderEnabled && !player.error
                    shownValue: player.sliderValue
                    activeColor: "white"
                    inactiveColor: Qt.rgba(1, 1, 1, 0.24)
                    onDragged: value => player.dragTo(value)
                    onReleased: player.endDrag()
                }
                Text {
                    id: durationText
                    objectName: "videoDuration"
                    anchors.verticalCenter: parent.verticalCenter
                    text: player.durationText
                    color: "white"
                    font.pixelSize: 13 * Theme.textScale
                }
                ToolButton {
                    id: volume
                    objectName: "videoVolume"
                    icon.color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: "image://icon/" + (player.volume !== 0 ? "volume_up" : "volume_off") + "/white"
                    onClicked: player.toggleVolume()
                }
            }
        }
    }
}
