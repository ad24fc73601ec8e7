// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The row that leads into the archive: the number of archived chats with unread messages, or
// of all archived chats in grey.
Item {
    id: row
    objectName: "homeArchiveRow"

    property int count: 0
    property int unread: 0
    signal tapped()

    height: 72

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }
    Rectangle {
        id: circle
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 54
        height: 54
        radius: 27
        color: Theme.chat.badgeMuted

        Icon {
            anchors.centerIn: parent
            name: "archive"
            size: 26
            color: "white"
        }
    }
    Text {
        anchors.left: circle.right
        anchors.leftMargin: 12
        anchors.right: badge.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: Tr.t("archive")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.chat.title
        font.pixelSize: 16 * Theme.textScale
        font.weight: Font.DemiBold
    }
    ChatListBadge {
        id: badge
        objectName: "archiveBadge"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        muted: row.unread <= 0
        text: row.unread > 0 ? row.unread : row.count
    }
    TapHandler {
        onTapped: row.tapped()
    }
}
