// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// One user of the people dialogs and pages: avatar, name with the emoji status, "@" and the user
// name below (nothing without one).
ItemDelegate {
    id: row
    required property var person
    property real avatarSize: 38
    property bool semiBold: false
    // Space kept at the end for a tick box.
    property real trailingSpace: 0
    property color handleColor: Theme.onSurfaceVariant

    height: Math.max(avatarSize + 16, 56)
    leftPadding: 16
    rightPadding: 16 + trailingSpace

    contentItem: RowLayout {
        spacing: 14
        Avatar {
            size: row.avatarSize
            seed: row.person.avatar.seed
            label: row.person.avatar.label
            imagePath: row.person.avatar.imagePath
            icon: row.person.avatar.icon
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            UserName {
                Layout.fillWidth: true
                profile: row.person
                font.pixelSize: 15 * Theme.textScale
                font.weight: row.semiBold ? Font.DemiBold : Font.Normal
            }
            Label {
                objectName: "personHandle"
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.person.handle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.handleColor
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
