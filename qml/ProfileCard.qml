// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// One local profile: avatar, name and user name; a click acts as it, the menu deletes it.
AbstractButton {
    id: card
    property var profile: ({})
    signal deleteRequested()

    focusPolicy: Qt.StrongFocus
    padding: 12
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    Accessible.name: profile.displayName || ""

    background: Rectangle {
        radius: 12
        color: card.down ? Theme.surfaceContainerHighest : Theme.surface
        border.width: card.visualFocus ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        spacing: 12

        Avatar {
            seed: card.profile.id || ""
            label: card.profile.initials || ""
            imagePath: card.profile.avatarPath || ""
            size: 44
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "profileName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: card.profile.displayName || ""
                color: Theme.onSurface
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: "@" + (card.profile.username || "")
                color: Theme.onSurfaceVariant
                font.pixelSize: 14 * Theme.textScale
            }
        }
        ToolButton {
            objectName: "profileMenuButton"
            icon.source: "image://icon/more_vert/" + Theme.onSurfaceVariant
            Accessible.name: Tr.t("profile_actions")
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("profile_actions")
            onClicked: menu.open()

            Menu {
                id: menu
                objectName: "profileMenu"
                y: parent.height
                MenuItem {
                    objectName: "deleteProfileItem"
                    text: Tr.t("delete_profile")
                    onTriggered: card.deleteRequested()
                }
            }
        }
    }
}
