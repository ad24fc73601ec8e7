// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// An audio file in a bubble: play and pause, its name, a seek slider, and its size until the
// first play, then the position and the duration.
Item {
    id: audio

    property var attachment
    property AttachmentFiles files
    property color accent
    property color titleColor
    property color metaColor

    readonly property alias audioState: player
    readonly property real naturalWidth: 46 + 8 + 260 + 4

    implicitHeight: 2 + Math.max(46, column.height) + 4
    height: implicitHeight

    AudioAttachmentState {
        id: player
        attachment: audio.attachment
        files: audio.files
    }

    Rectangle {
        id: button
        objectName: "audioButton"
        y: 2
        width: 46
        height: 46
        radius: 23
        color: audio.accent
        Icon {
            objectName: "audioIcon"
            anchors.centerIn: parent
            visible: !player.loading
            name: player.playing ? "pause" : "play_arrow"
            size: 30
            color: "white"
        }
        BubbleProgressRing {
            objectName: "audioLoading"
            visible: player.loading
            anchors.fill: parent
            anchors.margins: 12
            stroke: 2.5
            color: "white"
            value: -1
        }
        TapHandler {
            objectName: "audioTap"
            enabled: !player.loading
            onTapped: player.toggle()
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    Column {
        id: column
        x: button.width + 8
        y: 2
        width: Math.max(160, Math.min(260, audio.width - x - 4))

        Text {
            objectName: "audioName"
            x: 4
            width: parent.width - 4
            text: audio.attachment ? audio.attachment.name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: audio.titleColor
            font.pixelSize: 15 * Theme.textScale
            font.weight: 600
        }
        BubbleMediaSlider {
            objectName: "audioSlider"
            width: parent.width
            enabled: player.sliderEnabled
            shownValue: player.sliderValue
            activeColor: audio.accent
            onDragged: value => player.dragTo(value)
            onReleased: player.endDrag()
        }
        Text {
            objectName: "audioMeta"
            x: 4
            width: parent.width - 4
            text: player.metaText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: audio.metaColor
            font.pixelSize: 13 * Theme.textScale
        }
    }
}
