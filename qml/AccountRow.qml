// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// One signed-in account in the drawer: its avatar (the current one with a check), its name and
// its unread count. The current account's row takes no taps.
ItemDelegate {
    id: row

    property var profile: null
    property var avatar: null
    property bool current: false
    // "" while unknown, at 0 and always for the current account.
    property string badgeText
    signal chosen()

    height: 56
    enabled: !current
    hoverEnabled: !current
    onClicked: row.chosen()

    contentItem: Item {
        Avatar {
            id: face
            objectName: "accountAvatar"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            size: 36
            seed: row.avatar ? row.avatar.seed : ""
            label: row.avatar ? row.avatar.label : ""
            imagePath: row.avatar ? row.avatar.imagePath : ""
            icon: row.avatar ? row.avatar.icon : ""

            Rectangle {
                objectName: "accountCurrentMark"
                visible: row.current
                width: 16
                height: 16
                radius: 8
                x: parent.width - width + 2
                y: parent.height - height + 2
                color: Theme.surface
                Rectangle {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    radius: 6
                    color: Theme.chat.online
                    Icon {
                        anchors.centerIn: parent
                        name: "check"
                        size: 10
                        color: "white"
                    }
                }
            }
        }
        UserName {
            anchors.left: face.right
            anchors.leftMargin: 16
            anchors.right: badge.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            profile: row.profile
            color: Theme.onSurface
            font: Qt.font({ pixelSize: 15 * Theme.textScale, weight: Font.Medium })
        }
        ChatListBadge {
            id: badge
            objectName: "accountBadge"
            visible: !row.current && row.badgeText !== ""
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.badgeText
        }
    }
}
