// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The strip of the pinned messages in the loaded window: the newest one's preview; a click jumps
// to it, the list button shows them all.
Rectangle {
    id: bar
    objectName: "pinnedBar"

    required property ChatViewState chat

    implicitHeight: Math.max(34, texts.implicitHeight) + 12
    color: Theme.surface

    Rectangle {
        id: accentBar
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 2.5
        height: 34
        radius: 1.25
        color: Theme.primary
    }
    Column {
        id: texts
        anchors {
            left: accentBar.right; leftMargin: 10
            right: listButton.left
            verticalCenter: parent.verticalCenter
        }
        Label {
            objectName: "pinnedTitle"
            width: parent.width
            text: bar.chat.pinnedTitle
            textFormat: Text.PlainText
            color: Theme.primary
            font.pixelSize: 13.5 * Theme.textScale
            font.weight: 600
        }
        Label {
            objectName: "pinnedPreview"
            width: parent.width
            text: bar.chat.pinnedPreview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            font.pixelSize: 14 * Theme.textScale
        }
    }
    MouseArea {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: listButton.left }
        cursorShape: Qt.PointingHandCursor
        onClicked: bar.chat.jumpTo(bar.chat.pinnedId)
    }
    ToolButton {
        id: listButton
        objectName: "pinnedList"
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        icon.source: "image://icon/list/" + Theme.onSurfaceVariant
        ToolTip.visible: hovered
        ToolTip.text: Tr.t("pinned_messages")
        onClicked: bar.chat.showPinned()
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Theme.dividerThickness
        color: Theme.divider
    }
}
