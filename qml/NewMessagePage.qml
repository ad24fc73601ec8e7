// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The phone layout's new-message page: my contacts filtered as I type, the users of a global
// search, the new-group flow and the saved-messages chat. Gives the chat through chatChosen after
// the page has gone back; the back arrow gives nothing.
Page {
    id: page
    objectName: "newMessagePage"

    property QtObject repository
    readonly property alias messageState: starter
    signal chatChosen(string chatId)

    title: Tr.t("new_message")
    background: Rectangle { color: Theme.surface }
    header: AdaptiveAppBar { title: page.title }

    NewMessageState {
        id: starter
        repository: page.repository
        onChosen: chatId => {
            Navigator.close(page)
            page.chatChosen(chatId)
        }
    }
    StackView.onRemoved: starter.close()
    Component.onDestruction: starter.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NewChatSearchField {
            id: field
            objectName: "newMessageField"
            Layout.fillWidth: true
            Layout.margins: 12
            iconSize: 20
            topPadding: 10
            bottomPadding: 10
            rightPadding: Theme.fieldPaddingHorizontal + (spinner.visible ? 24 : 0)
            placeholderText: Tr.t(starter.hintKey)
            onTextChanged: starter.text = text
            BusyIndicator {
                id: spinner
                objectName: "newMessageSearching"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                padding: 0
                visible: starter.searching
                running: visible
            }
        }
        ListView {
            id: list
            objectName: "newMessageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: starter.rows
            header: Column {
                width: list.width
                NewChatActionRow {
                    objectName: "newMessageNewGroup"
                    visible: starter.showActions
                    height: visible ? 52 : 0
                    width: parent.width
                    iconName: "group"
                    label: Tr.t("new_group")
                    tint: Theme.primary
                    onClicked: starter.newGroup()
                }
                NewChatActionRow {
                    objectName: "newMessageSaved"
                    visible: starter.showActions
                    height: visible ? 52 : 0
                    width: parent.width
                    iconName: "bookmark"
                    label: Tr.t("saved_messages")
                    tint: Theme.primary
                    onClicked: starter.openSaved()
                }
                Rectangle {
                    visible: starter.showActions
                    width: parent.width
                    height: visible ? Theme.dividerThickness : 0
                    color: Theme.divider
                }
                Label {
                    objectName: "newMessageEmpty"
                    visible: starter.emptyKey !== ""
                    width: parent.width
                    topPadding: 32
                    bottomPadding: 32
                    horizontalAlignment: Text.AlignHCenter
                    text: starter.emptyKey !== "" ? Tr.t(starter.emptyKey) : ""
                    color: Theme.onSurfaceVariant
                }
            }
            delegate: Loader {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view.width
                sourceComponent: modelData.kind === "heading" ? heading : person
                Component {
                    id: heading
                    Label {
                        objectName: "newMessageHeading_" + entry.modelData.key
                        text: Tr.t(entry.modelData.key)
                        leftPadding: 16
                        topPadding: 12
                        bottomPadding: 4
                        color: Theme.primary
                        font.weight: Font.DemiBold
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
                Component {
                    id: person
                    NewChatPersonRow {
                        objectName: "newMessageUser_" + entry.modelData.person.id
                        person: entry.modelData.person
                        avatarSize: 44
                        semiBold: true
                        onClicked: starter.openDirect(entry.modelData.person.id)
                    }
                }
            }
        }
    }
}
