// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// One folder's editor: its name, the kinds of chats it takes, the unread filter and the chats
// chosen one by one, the active ones and then the archived ones. Nothing is stored before "save".
Page {
    id: page
    objectName: "folderEditorPage"

    // The folder to edit; empty to create one.
    property string folderId
    readonly property alias editor: editor

    FolderEditorState {
        id: editor
        folderId: page.folderId
        onCloseRequested: {
            const stack = Navigator.stackOf(page)
            if (stack && stack.depth > 1)
                stack.popPage()
            else
                Navigator.close(page)
        }
    }

    background: Rectangle { color: Theme.dark ? "#0e1621" : "#f0f0f0" }
    header: AdaptiveAppBar {
        id: bar
        title: Tr.t(editor.creating ? "create_folder" : "edit_folder")
        ToolButton {
            objectName: "folderSave"
            text: Tr.t("save")
            Material.foreground: bar.inDialog ? Theme.primary : Theme.onBar
            onClicked: editor.save()
        }
    }

    ListView {
        id: chatList
        objectName: "folderChatList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        model: editor.hasRepo ? editor.chats : null
        reuseItems: true

        header: ColumnLayout {
            width: chatList.width
            spacing: 0

            FilledTextField {
                id: nameField
                objectName: "folderNameField"
                Layout.fillWidth: true
                Layout.margins: 16
                placeholderText: Tr.t("folder_name")
                maximumLength: 24
                text: editor.name
                onTextEdited: editor.name = text
                rightPadding: counter.implicitWidth + Theme.fieldPaddingHorizontal + 8
                Component.onCompleted: if (editor.creating) forceActiveFocus()
                Text {
                    id: counter
                    objectName: "folderNameCounter"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.fieldPaddingHorizontal
                    anchors.verticalCenter: parent.verticalCenter
                    text: nameField.length + "/24"
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12.5 * Theme.textScale
                }
            }
            SettingsSection {
                title: Tr.t("folder_include")
                FolderCheckRow {
                    objectName: "folderIncDirect"
                    iconName: "person"
                    title: Tr.t("folder_inc_direct")
                    checked: editor.direct
                    onToggleRequested: on => editor.direct = on
                }
                FolderCheckRow {
                    objectName: "folderIncGroups"
                    iconName: "people"
                    title: Tr.t("folder_inc_groups")
                    checked: editor.groups
                    onToggleRequested: on => editor.groups = on
                }
                SettingsSwitch {
                    objectName: "folderUnreadOnly"
                    title: Tr.t("folder_unread_only")
                    checked: editor.unreadOnly
                    onToggleRequested: on => editor.unreadOnly = on
                }
            }
            // The chats section's title; its rows are the list's own.
            Rectangle {
                visible: editor.hasRepo
                Layout.fillWidth: true
                implicitHeight: chatsTitle.implicitHeight + 18
                color: Theme.surface
                Text {
                    id: chatsTitle
                    objectName: "folderChatsTitle"
                    x: 16
                    y: 14
                    width: parent.width - 32
                    text: Tr.t("folder_chats")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.primary
                    font.pixelSize: 15 * Theme.textScale
                    font.weight: Font.DemiBold
                }
            }
        }
        delegate: Rectangle {
            id: chatEntry
            required property int index
            required property string chatId
            required property string title
            required property var avatar
            required property bool checked
            objectName: "folderChat_" + chatId
            width: chatList.width
            height: chatRow.implicitHeight
            color: Theme.surface
            FolderCheckRow {
                id: chatRow
                width: parent.width
                title: chatEntry.title
                avatar: chatEntry.avatar
                checked: chatEntry.checked
                onToggleRequested: on => editor.chats.setChecked(chatEntry.index, on)
            }
        }
        footer: Item { width: 1; height: 24 }
    }
}
