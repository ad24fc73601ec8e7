// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// One avatar of the compact rail, with its unread pill and its title as a tooltip.
Item {
    id: item

    property string title
    property bool selected: false
    property int unread: 0
    property bool muted: false
    // What the pill says: "99+" above 99.
    property string badgeText: unread > 99 ? "99+" : String(unread)
    default property alias leading: slot.data
    signal tapped()

    height: 64

    Rectangle {
        anchors.fill: parent
        visible: item.selected
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 60 / 255)
    }
    Item {
        id: slot
        anchors.centerIn: parent
        width: 50
        height: 50
    }
    Rectangle {
        objectName: "railBadge"
        visible: item.unread > 0
        x: slot.x + slot.width + 4 - width
        y: slot.y - 2
        width: Math.max(20, pillText.implicitWidth + 10)
        height: 20
        radius: 10
        color: item.muted ? Theme.chat.badgeMuted : Theme.chat.badge
        border.width: 2
        border.color: Theme.surface

        Text {
            id: pillText
            objectName: "railBadgeText"
            anchors.centerIn: parent
            text: item.badgeText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 11 * Theme.textScale
            font.bold: true
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 400
    ToolTip.text: item.title
    TapHandler {
        onTapped: item.tapped()
    }
}
