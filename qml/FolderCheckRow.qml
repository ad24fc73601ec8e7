// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A row with a check box that never ticks by itself: `checked` follows its binding and a click
// asks for the other value. An icon or a chat's avatar leads it.
ItemDelegate {
    id: row

    property string title
    property string iconName
    // A chatAvatar value, or null for the icon.
    property var avatar: null
    signal toggleRequested(bool on)

    Layout.fillWidth: true
    checkable: false
    leftPadding: 16
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    onClicked: row.toggleRequested(!row.checked)

    contentItem: RowLayout {
        spacing: 16
        Item {
            visible: row.iconName !== "" || row.avatar !== null
            Layout.minimumWidth: 36
            implicitWidth: 36
            implicitHeight: 36
            Icon {
                anchors.centerIn: parent
                visible: row.avatar === null
                name: row.iconName
                color: Theme.onSurfaceVariant
            }
            Avatar {
                id: avatarView
                anchors.centerIn: parent
                visible: row.avatar !== null
                size: 36
            }
        }
        Text {
            objectName: "folderCheckTitle"
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            font.pixelSize: 16 * Theme.textScale
        }
        // Drawn only: the row's click is the one way to change it.
        CheckBox {
            objectName: "folderCheckBox"
            checked: row.checked
            checkable: false
            focusPolicy: Qt.NoFocus
            onClicked: row.toggleRequested(!row.checked)
        }
    }

    onAvatarChanged: if (avatar !== null) avatarView.show(avatar)
    Component.onCompleted: if (avatar !== null) avatarView.show(avatar)
}
