// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// "Send to": the chat that dropped files go to, picked from a list of the chats. Answers the
// chat's id, or nothing when dismissed.
RequestDialog {
    id: dialog
    objectName: "sendToDialog"
    width: 360 + leftPadding + rightPadding

    contentItem: ListView {
        objectName: "sendToList"
        implicitWidth: 360
        implicitHeight: 420
        clip: true
        model: dialog.request.chats || []
        delegate: ItemDelegate {
            required property var modelData
            objectName: "sendTo_" + modelData.id
            width: ListView.view.width
            height: 56
            onClicked: {
                dialog.answer = modelData.id
                dialog.close()
            }
            contentItem: Row {
                spacing: 14
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 40
                    seed: modelData.avatar ? modelData.avatar.seed : ""
                    label: modelData.avatar ? modelData.avatar.label : ""
                    imagePath: modelData.avatar ? modelData.avatar.imagePath : ""
                    icon: modelData.avatar ? modelData.avatar.icon : ""
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
        }
    }
}
