// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The whole-window view of a call: the peer over a darkened backdrop of their colours (or their
// video), the status, the check code, the controls or the answer row, and the own preview.
Item {
    id: screen
    objectName: "callScreen"

    required property var call
    // Absent while the call rings here: an incoming call cannot be minimised.
    property bool canMinimize: true
    signal minimize()

    readonly property bool incoming: call.state === CallEnums.Incoming
    readonly property bool active: call.state === CallEnums.Active
    readonly property bool ended: call.state === CallEnums.Ended
    readonly property bool showsRemoteVideo: call.remoteVideo && active && call.remoteShown
    readonly property var backdrop: Calls.backdrop(call)

    // Keeps clicks and the wheel from reaching the program below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    // A diagonal gradient: a vertical one on a square turned by 45 degrees, cut to the window.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            readonly property real side: Math.ceil(Math.sqrt(screen.width * screen.width + screen.height * screen.height))
            anchors.centerIn: parent
            width: side
            height: side
            rotation: -45
            gradient: Gradient {
                GradientStop { position: 0; color: screen.backdrop[0] }
                GradientStop { position: 1; color: screen.backdrop[1] }
            }
        }
    }

    VideoView {
        id: remoteView
        objectName: "callRemoteVideo"
        anchors.fill: parent
        visible: screen.showsRemoteVideo
        crop: true
    }
    CallVideoFeed {
        renderer: screen.call.remoteRenderer
        videoSink: remoteView.videoSink
    }
    // Over the peer's video the white texts keep a dark ground: the software renderer draws no
    // text shadows, so soft shades at the top and under the middle and the buttons stand in.
    Rectangle {
        visible: screen.showsRemoteVideo
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 120
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        visible: screen.showsRemoteVideo
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: parent.height - middle.y + 24
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.25; color: Qt.rgba(0, 0, 0, 0.4) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.55) }
        }
    }

    Item {
        id: topRow
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56

        ToolButton {
            objectName: "callMinimize"
            anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
            visible: screen.canMinimize
            icon.source: "image://icon/arrow_downward/white"
            // The control style would tint it with the light theme's dark text colour.
            icon.color: "white"
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("call_minimize")
            onClicked: screen.minimize()
        }
        Label {
            id: emoji
            objectName: "callEmoji"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: screen.call.emoji !== ""
            text: screen.call.emoji
            textFormat: Text.PlainText
            padding: 12
            font.pixelSize: 22 * Theme.textScale
            color: "white"
            TapHandler { onTapped: hint.open() }
            ToolTip {
                id: hint
                objectName: "callEmojiHint"
                text: Tr.t("call_emoji_hint")
                timeout: 4000
            }
        }
    }

    // The middle: the avatar, the name and the status, between two free spaces that share what
    // is left over, 1 : 2 (3 : 2 with the peer's video, which hides the avatar).
    readonly property real _lead: showsRemoteVideo ? 3 : 1
    readonly property real _free: Math.max(0, height - topRow.height - middle.height - controls.height - 28)

    Column {
        id: middle
        anchors.horizontalCenter: parent.horizontalCenter
        y: topRow.height + screen._free * screen._lead / (screen._lead + 2)
        width: parent.width - 32
        spacing: 0

        Avatar {
            id: avatar
            objectName: "callAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !screen.showsRemoteVideo
            size: 128
            Component.onCompleted: show(Calls.avatar(screen.call))
        }
        Item {
            visible: avatar.visible
            width: 1
            height: 20
        }
        Label {
            objectName: "callName"
            width: parent.width
            text: screen.call.peerName
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 26 * Theme.textScale
            font.weight: 600
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.35)
        }
        Item { width: 1; height: 6 }
        CallTicker {
            objectName: "callStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            call: screen.call
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 16 * Theme.textScale
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.3)
        }
        Label {
            objectName: "callE2e"
            width: parent.width
            visible: screen.active && screen.call.emoji !== ""
            topPadding: 6
            text: Tr.t("call_e2e")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: Qt.rgba(1, 1, 1, 0.54)
            font.pixelSize: 12.5 * Theme.textScale
        }
    }

    Item {
        id: controls
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 28 }
        height: screen.incoming ? answerRow.height : screen.ended ? 0 : buttons.height

        Flow {
            id: buttons
            readonly property int shown: 3 + (screen.call.video ? 1 : 0)
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, shown * 76 + (shown - 1) * 18)
            visible: !screen.incoming && !screen.ended
            spacing: 18
            // Flow spaces wrapped rows by its one spacing; 14 apart is close enough to keep it.

            CallRoundButton {
                objectName: "callVideoButton"
                icon: screen.call.video ? "videocam" : "videocam_off"
                label: Tr.t("call_video")
                active: screen.call.video
                onTapped: screen.call.pressVideo()
            }
            CallRoundButton {
                objectName: "callSwitchCamera"
                visible: screen.call.video
                icon: "switch_camera"
                label: Tr.t("switch_camera")
                onTapped: screen.call.pressSwitchCamera()
            }
            CallRoundButton {
                objectName: "callMuteButton"
                icon: screen.call.muted ? "mic_off" : "mic"
                label: screen.call.muted ? Tr.t("call_unmute") : Tr.t("call_mute")
                active: screen.call.muted
                onTapped: screen.call.toggleMute()
            }
            CallRoundButton {
                objectName: "callEndButton"
                icon: "call_end"
                label: Tr.t("call_end")
                fill: "#E53935"
                onTapped: Calls.hangup()
            }
        }

        // Spread evenly: the same gap before, between and after the two buttons.
        Row {
            id: answerRow
            readonly property real gap: Math.max(0, (parent.width - 2 * 76) / 3)
            x: gap
            spacing: gap
            visible: screen.incoming

            CallRoundButton {
                objectName: "callDecline"
                icon: "call_end"
                label: Tr.t("call_decline")
                fill: "#E53935"
                onTapped: Calls.reject()
            }
            CallRoundButton {
                objectName: "callAccept"
                icon: screen.call.video ? "videocam" : "call"
                label: Tr.t("call_accept")
                fill: "#43A047"
                pulse: true
                onTapped: Calls.accept()
            }
        }
    }

    RoundVideoPreview {
        objectName: "callLocalPreview"
        anchors { right: parent.right; rightMargin: 16; top: parent.top; topMargin: 60 }
        width: 110
        height: 160
        cornerRadius: 14
        mirrored: true
        visible: screen.call.video && screen.call.localShown
        renderer: screen.call.localRenderer
    }
}
