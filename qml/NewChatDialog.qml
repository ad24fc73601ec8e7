// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The new-chat dialog of the wide layout: a user search whose rows open the direct chat, the
// new-group flow and the saved-messages chat. Gives the chat to open through chatChosen once it
// has closed; leaving without a choice creates nothing. Destroys itself when closed.
Dialog {
    id: dialog
    objectName: "newChatDialog"

    property QtObject repository
    readonly property alias chatState: starter
    signal chatChosen(string chatId)
    property string chosenId: ""

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420 + leftPadding + rightPadding
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    header: Label {
        text: Tr.t("new_chat")
        padding: 24
        bottomPadding: 0
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
    }

    NewChatState {
        id: starter
        repository: dialog.repository
        onChosen: chatId => {
            dialog.chosenId = chatId
            dialog.close()
        }
    }
    onOpened: field.forceActiveFocus()
    onClosed: {
        starter.close()
        if (chosenId !== "")
            chatChosen(chosenId)
        destroy()
    }

    // A layout takes its implicit size from its children: the fixed content size sits outside it.
    contentItem: Item {
        implicitWidth: 420
        implicitHeight: 460
        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            NewChatSearchField {
                id: field
                objectName: "newChatField"
                Layout.fillWidth: true
                placeholderText: Tr.t(starter.hintKey)
                onTextChanged: starter.search.setText(text)
            }
            Item { Layout.preferredHeight: 8 }
            NewChatActionRow {
                objectName: "newChatNewGroup"
                Layout.fillWidth: true
                iconName: "group"
                label: Tr.t("new_group")
                onClicked: starter.newGroup()
            }
            NewChatActionRow {
                objectName: "newChatSaved"
                Layout.fillWidth: true
                iconName: "bookmark"
                label: Tr.t("saved_messages")
                onClicked: starter.openSaved()
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.dividerThickness
                color: Theme.divider
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                BusyIndicator {
                    objectName: "newChatLoading"
                    anchors.centerIn: parent
                    visible: starter.search.loading
                    running: visible
                }
                Label {
                    objectName: "newChatEmpty"
                    anchors.centerIn: parent
                    visible: !starter.search.loading && starter.search.results.length === 0
                    text: Tr.t(starter.search.emptyKey)
                    color: Theme.onSurfaceVariant
                }
                ListView {
                    objectName: "newChatResults"
                    anchors.fill: parent
                    visible: !starter.search.loading && count > 0
                    clip: true
                    model: starter.search.results
                    delegate: NewChatPersonRow {
                        required property var modelData
                        objectName: "newChatUser_" + modelData.id
                        width: ListView.view.width
                        person: modelData
                        avatarSize: 38
                        onClicked: starter.openDirect(modelData.id)
                    }
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "newChatCancel"
            flat: true
            text: Tr.t("cancel")
            onClicked: dialog.close()
        }
    }
}
