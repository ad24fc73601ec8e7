// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The home phase until the home screen exists: who is signed in, the way back out, and a plain
// list of the chats that opens one as a page (a stand-in for the home screen's chat list).
Rectangle {
    id: home
    objectName: "homePlaceholder"
    color: Theme.background

    function openChat(chatId) {
        const stack = Navigator.stackOf(home)
        if (stack)
            stack.pushPage(chatPage, { chatId: chatId })
    }

    Component {
        id: chatPage
        ChatView { standalone: true }
    }

    HomeChatList { id: chatList }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            objectName: "homeName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 22 * Theme.textScale
            font.weight: Font.DemiBold
            text: App.currentName
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Button {
                objectName: "homeLeave"
                text: App.online ? Tr.t("logout") : Tr.t("back")
                onClicked: App.leaveCurrent()
            }
            Button {
                objectName: "homeLock"
                visible: App.pinEnabled
                flat: true
                text: Tr.t("lock_now")
                onClicked: App.lockNow()
            }
        }
        ListView {
            objectName: "homeChats"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: 560
            Layout.alignment: Qt.AlignHCenter
            clip: true
            model: chatList.chats
            delegate: ItemDelegate {
                id: chatRow
                required property var modelData
                objectName: "homeChat_" + modelData.id
                width: ListView.view.width
                height: 64
                onClicked: home.openChat(modelData.id)
                contentItem: RowLayout {
                    spacing: 12
                    Avatar {
                        size: 44
                        seed: chatRow.modelData.avatar.seed
                        label: chatRow.modelData.avatar.label
                        imagePath: chatRow.modelData.avatar.imagePath
                        icon: chatRow.modelData.avatar.icon
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: chatRow.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 16 * Theme.textScale
                            font.weight: 600
                        }
                        Label {
                            Layout.fillWidth: true
                            text: chatRow.modelData.preview
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 14 * Theme.textScale
                        }
                    }
                    Rectangle {
                        objectName: "homeUnread_" + chatRow.modelData.id
                        visible: chatRow.modelData.unread > 0
                        Layout.preferredWidth: Math.max(height, unreadText.implicitWidth + 12)
                        Layout.preferredHeight: 22
                        radius: 11
                        color: Theme.primary
                        Text {
                            id: unreadText
                            objectName: "unreadCount"
                            anchors.centerIn: parent
                            text: chatRow.modelData.unread
                            color: Theme.onPrimary
                            font.pixelSize: 12 * Theme.textScale
                            font.weight: 600
                        }
                    }
                }
            }
        }
    }
}
