// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The people I share chats with, filtered as I type, with their presence. A row opens the direct
// chat, the avatar the person's profile, "add_contact" starts a new chat. Embedded (the phone's
// tab) it has a plain bar and never closes; otherwise it closes before handing anything on.
Page {
    id: page
    objectName: "contactsPage"

    property bool embedded: false
    // function(chatId) and function(), or null.
    property var selectChat: null
    property var addContact: null
    property QtObject repository: null
    readonly property alias contactsState: contacts

    function closeUnlessEmbedded() {
        if (!page.embedded) {
            contacts.close()
            Navigator.close(page)
        }
    }

    background: Rectangle { color: Theme.surface }
    header: Loader {
        sourceComponent: page.embedded ? plainBar : adaptiveBar
        Component {
            id: plainBar
            AppBar { title: Tr.t("contacts"); backShown: false }
        }
        Component {
            id: adaptiveBar
            AdaptiveAppBar { title: Tr.t("contacts") }
        }
    }

    ContactsState {
        id: contacts
        Component.onCompleted: if (page.repository) repository = page.repository
        onChatOpened: chatId => {
            const select = page.selectChat
            page.closeUnlessEmbedded()
            if (typeof select === "function")
                select(chatId)
        }
    }
    StackView.onRemoved: if (!page.embedded) contacts.close()

    Component {
        id: profilePage
        ProfilePage {}
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NewChatSearchField {
            id: field
            objectName: "contactsField"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 6
            iconSize: 20
            topPadding: 8
            bottomPadding: 8
            placeholderText: Tr.t("search")
            focus: !page.embedded && Navigator.inDialog(page)
            onTextChanged: contacts.query = text
        }
        NewChatActionRow {
            objectName: "contactsAdd"
            Layout.fillWidth: true
            iconName: "person_add"
            label: Tr.t("add_contact")
            tint: Theme.primary
            onClicked: {
                const add = page.addContact
                page.closeUnlessEmbedded()
                if (typeof add === "function")
                    add()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: !contacts.loaded
                running: visible
            }
            EmptyState {
                objectName: "contactsEmpty"
                anchors.fill: parent
                visible: contacts.loaded && contacts.rows.length === 0
                icon: "people"
                title: Tr.t("no_contacts")
            }
            ListView {
                objectName: "contactsList"
                anchors.fill: parent
                clip: true
                visible: contacts.loaded
                model: contacts.rows
                delegate: NewChatPersonRow {
                    id: row
                    required property var modelData
                    objectName: "contact_" + modelData.id
                    width: ListView.view.width
                    person: ({ displayName: modelData.displayName, emojiStatus: modelData.emojiStatus,
                               avatar: modelData.avatar, handle: modelData.subtitle })
                    avatarSize: 44
                    semiBold: true
                    handleColor: modelData.subtitleOnline ? Theme.primary : Theme.onSurfaceVariant
                    onClicked: contacts.openDirect(modelData.id)
                    MouseArea {
                        objectName: "contactAvatar"
                        x: row.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 44
                        onClicked: Navigator.show(page, profilePage,
                                                  { userId: row.modelData.id, selectChat: page.selectChat }, 400)
                    }
                }
            }
        }
    }
}
