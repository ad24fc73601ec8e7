// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A round video note in a bubble: the video in a circle with a progress ring, a play badge and
// the time. A tap plays or pauses; a note that cannot be played shows the error icon and tries
// again on the next tap.
Item {
    id: note
    objectName: "roundNote"

    property var attachment
    property AttachmentFiles files
    property color accent
    property real size: 220

    readonly property alias noteState: player
    readonly property real naturalWidth: size
    readonly property real scale_: size / 220

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    RoundVideoNoteState {
        id: player
        attachment: note.attachment
        files: note.files
        videoSink: picture.videoSink
    }

    RoundVideoPicture {
        id: picture
        objectName: "roundPicture"
        anchors.centerIn: parent
        width: 214 * note.scale_
        height: width
        fill: "black"
        // Before the first frame: a spinner while opening, else the camera or the error icon.
        BubbleProgressRing {
            objectName: "roundLoading"
            visible: player.loading && !picture.hasFrame
            anchors.centerIn: parent
            width: 40
            height: 40
            stroke: 3
            color: "white"
            value: -1
            RotationAnimator on rotation {
                running: player.loading
                from: 0; to: 360; duration: 900
                loops: Animation.Infinite
            }
        }
        Icon {
            objectName: "roundIcon"
            visible: !player.loading && (player.failed || !picture.hasFrame)
            anchors.centerIn: parent
            name: player.failed ? "error" : "videocam"
            size: 40
            color: Qt.rgba(1, 1, 1, 179 / 255)
        }
    }

    BubbleProgressRing {
        objectName: "roundRing"
        visible: player.playing || player.progress > 0
        anchors.fill: parent
        stroke: 3
        color: note.accent
        value: player.progress
    }

    Rectangle {
        objectName: "roundPlayBadge"
        // Not over the error icon: a tap tries again all the same.
        visible: !player.playing && !player.loading && !player.failed
        anchors.centerIn: parent
        width: 48
        height: 48
        radius: 24
        color: Qt.rgba(0, 0, 0, 115 / 255)
        Icon {
            anchors.centerIn: parent
            name: "play_arrow"
            size: 32
            color: "white"
        }
    }

    Rectangle {
        objectName: "roundTimeLabel"
        x: 39.6 * note.scale_
        y: note.height - 13.2 * note.scale_ - height
        width: timeText.implicitWidth + 12
        height: timeText.implicitHeight + 4
        radius: 10
        color: Qt.rgba(0, 0, 0, 138 / 255)
        Text {
            id: timeText
            objectName: "roundTime"
            anchors.centerIn: parent
            text: player.timeText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12 * Theme.textScale
        }
    }

    TapHandler {
        objectName: "roundTap"
        onTapped: player.toggle()
    }
}
