// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The unread pill of the chat rows, the archive row and the account rows.
Rectangle {
    id: badge
    property alias text: label.text
    property bool muted: false

    implicitWidth: Math.max(22, label.implicitWidth + 14)
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight
    radius: 11
    color: muted ? Theme.chat.badgeMuted : Theme.chat.badge

    Text {
        id: label
        objectName: "unreadCount"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12.5 * Theme.textScale
        font.weight: Font.DemiBold
    }
}
