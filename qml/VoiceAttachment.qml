// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A voice note in a bubble: the play button, the waveform from its name (a tap seeks there and
// plays) and the time.
Item {
    id: voice
    objectName: "voiceNote"

    property var attachment
    property AttachmentFiles files
    property color accent
    property color secondary

    readonly property alias voiceState: player
    readonly property real naturalWidth: row.width

    implicitWidth: row.width
    implicitHeight: row.height + 4
    height: implicitHeight

    VoiceAttachmentState {
        id: player
        attachment: voice.attachment
        files: voice.files
    }

    Row {
        id: row
        y: 2
        spacing: 10

        Rectangle {
            id: button
            objectName: "voiceButton"
            width: 44
            height: 44
            radius: 22
            color: voice.accent
            Icon {
                objectName: "voiceIcon"
                anchors.centerIn: parent
                visible: !player.loading
                name: player.playing ? "pause" : "play_arrow"
                size: 28
                color: "white"
            }
            BubbleProgressRing {
                objectName: "voiceLoading"
                visible: player.loading
                anchors.fill: parent
                anchors.margins: 12
                stroke: 2
                color: "white"
                value: -1
                RotationAnimator on rotation {
                    running: player.loading
                    from: 0; to: 360; duration: 900
                    loops: Animation.Infinite
                }
            }
            TapHandler {
                objectName: "voiceTap"
                onTapped: player.toggle()
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }

        Column {
            anchors.verticalCenter: button.verticalCenter
            spacing: 3

            VoiceWaveform {
                id: wave
                objectName: "voiceWave"
                width: 190
                height: 26
                levels: player.levels
                progress: player.progress
                playedColor: voice.accent
                restColor: Qt.rgba(voice.secondary.r, voice.secondary.g, voice.secondary.b, 110 / 255)
                TapHandler {
                    objectName: "voiceWaveTap"
                    onPressedChanged: if (pressed) player.seekTo(Math.max(0, Math.min(1, point.position.x / 190)))
                }
            }
            Text {
                objectName: "voiceTime"
                text: player.timeText
                textFormat: Text.PlainText
                color: voice.secondary
                font.pixelSize: 12.5 * Theme.textScale
            }
        }
    }
}
