// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A floating message at the bottom that goes by itself. A notice may carry a bold title, an
// avatar before the text and an action for a tap; a new one replaces the one shown.
Rectangle {
    id: bar
    property alias text: label.text
    property string title
    // A chatAvatar value, or null for none.
    property var avatar: null
    property var tapAction: null
    property int duration: 4000

    function show(message) {
        showNotice({ body: message })
    }

    // { title, body, avatar, onTap }: every field but body may be left out.
    function showNotice(notice) {
        hideCurrent()
        title = notice.title || ""
        label.text = notice.body || ""
        avatar = notice.avatar || null
        tapAction = notice.onTap || null
        visible = true
        hideTimer.restart()
    }

    function hideCurrent() {
        hideTimer.stop()
        visible = false
    }

    visible: false
    z: 1000
    radius: 8
    color: Theme.dark ? "#E6E1E5" : "#323232"
    readonly property color textColor: Theme.dark ? "#1C1B1F" : "#F4EFF4"
    readonly property real leadingWidth: bar.avatar ? 36 + 12 : 0
    width: Math.min(Math.max(label.implicitWidth, titleLabel.implicitWidth) + leadingWidth + 32,
                    parent ? parent.width - 48 : 480)
    height: Math.max(texts.implicitHeight, bar.avatar ? 36 : 0) + 28

    Avatar {
        id: leadingAvatar
        objectName: "snackAvatar"
        visible: bar.avatar !== null
        size: 36
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        seed: bar.avatar ? bar.avatar.seed : ""
        label: bar.avatar ? bar.avatar.label : ""
        imagePath: bar.avatar ? bar.avatar.imagePath : ""
        icon: bar.avatar ? bar.avatar.icon : ""
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16 + bar.leadingWidth
        anchors.rightMargin: 16
        spacing: 2

        Label {
            id: titleLabel
            objectName: "snackTitle"
            width: parent.width
            visible: bar.title !== ""
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.weight: Font.DemiBold
            color: bar.textColor
        }
        Label {
            id: label
            objectName: "snackText"
            width: parent.width
            wrapMode: Text.Wrap
            maximumLineCount: bar.title !== "" ? 2 : 4
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: bar.textColor
        }
    }

    Timer {
        id: hideTimer
        interval: bar.duration
        onTriggered: bar.visible = false
    }

    MouseArea {
        objectName: "snackTap"
        anchors.fill: parent
        onClicked: {
            const action = bar.tapAction
            bar.hideCurrent()
            if (typeof action === "function")
                action()
        }
    }
}
