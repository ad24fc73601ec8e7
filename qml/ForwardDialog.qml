// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// Where to forward: every listed chat, this one and the saved messages included. A click on a
// chat closes it with that chat; closing it otherwise forwards nothing.
Dialog {
    id: dialog
    objectName: "forwardDialog"

    property var messageIds: []
    property var chats: []
    property bool fromSelection: false
    signal picked(var messageIds, string chatId, bool fromSelection)

    function ask(messageIds, chats, fromSelection) {
        dialog.messageIds = messageIds
        dialog.chats = chats
        dialog.fromSelection = fromSelection
        open()
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360
    height: 400
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    header: Label {
        text: Tr.t("forward_to")
        textFormat: Text.PlainText
        padding: 24
        bottomPadding: 8
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
    }
    contentItem: ListView {
        objectName: "forwardChats"
        clip: true
        model: dialog.chats
        ScrollBar.vertical: ScrollBar { }
        delegate: ItemDelegate {
            required property var modelData
            objectName: "forwardChat_" + modelData.id
            width: ListView.view.width
            height: 52
            leftPadding: 16
            contentItem: Row {
                spacing: 12
                Avatar {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 36
                    seed: modelData.avatar.seed
                    label: modelData.avatar.label
                    imagePath: modelData.avatar.imagePath
                    icon: modelData.avatar.icon
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: dialog.width - 100
                    text: modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
            onClicked: {
                dialog.close()
                dialog.picked(dialog.messageIds, modelData.id, dialog.fromSelection)
            }
        }
    }
}
