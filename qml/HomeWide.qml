// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The split view of wide windows: the list pane (full or the rail), the divider, the open chat
// or the empty pane, and on very wide windows the chat's information beside it.
Item {
    id: wide
    objectName: "homeWide"

    required property HomeState home
    signal menuRequested()
    // A picture or a video of the information panel's shared section.
    signal mediaPageRequested(string page, string path, string name)

    // The open chat's view scrolls to the message once it has loaded.
    function revealMessage(chatId, messageId) {
        for (let i = 0; i < chatViews.count; ++i) {
            const view = chatViews.itemAt(i)
            if (view && view.chatId === chatId)
                view.openAtMessageId = messageId
        }
    }
    function focusSearch() {
        if (paneLoader.item && paneLoader.item.focusSearch)
            paneLoader.item.focusSearch()
    }

    Loader {
        id: paneLoader
        objectName: "homePane"
        width: wide.home.paneWidth
        height: parent.height
        sourceComponent: wide.home.showsRail ? railPane : fullPane
    }
    Component {
        id: fullPane
        ChatListPane {
            home: wide.home
            onMenuRequested: wide.menuRequested()
        }
    }
    Component {
        id: railPane
        ChatListRail {
            home: wide.home
            onMenuRequested: wide.menuRequested()
        }
    }

    HomeDivider {
        id: divider
        x: paneLoader.width
        width: 7
        height: parent.height
        onStarted: wide.home.dragStart()
        onMoved: dx => wide.home.dragUpdate(dx)
        onEnded: wide.home.dragEnd()
    }

    Item {
        id: chatPane
        anchors.left: divider.right
        anchors.right: infoPane.visible ? infoPane.left : parent.right
        height: parent.height

        // With no chat open: the chat wallpaper and a hint over it.
        Item {
            objectName: "homeEmptyPane"
            anchors.fill: parent
            visible: wide.home.selectedId === ""

            ChatWallpaper {
                objectName: "homeEmptyWallpaper"
                anchors.fill: parent
            }

            Rectangle {
                objectName: "selectChatHint"
                anchors.centerIn: parent
                width: hint.implicitWidth + 24
                height: hint.implicitHeight + 10
                radius: 14
                color: Theme.chat.serviceBg
                Text {
                    id: hint
                    anchors.centerIn: parent
                    text: Tr.t("select_chat_hint")
                    textFormat: Text.PlainText
                    color: "white"
                }
            }
        }

        // One view per chat id: another chat gets a fresh conversation state.
        Repeater {
            id: chatViews
            model: wide.home.selectedId !== "" ? [wide.home.selectedId] : []
            delegate: ChatView {
                required property string modelData
                width: chatPane.width
                height: chatPane.height
                chatId: modelData
                standalone: false
                selectChat: chatId => wide.home.open(chatId)
                onCloseRequested: wide.home.closeChat()
                onInfoRequested: wide.home.onInfo()
            }
        }
    }

    Item {
        id: infoPane
        objectName: "homeInfoPanel"
        visible: wide.home.infoVisible
        anchors.right: parent.right
        width: 341
        height: parent.height

        Rectangle {
            width: 1
            height: parent.height
            color: Theme.divider
        }
        // One panel per chat id, as for the chat view.
        Repeater {
            model: wide.home.infoVisible ? [wide.home.selectedId] : []
            delegate: ChatInfoPanel {
                required property string modelData
                x: 1
                width: 340
                height: infoPane.height
                repository: wide.home.repository
                chatId: modelData
                onCloseRequested: wide.home.showInfo = false
                onChatSelected: chatId => wide.home.open(chatId)
                onMediaPageRequested: (kind, path, name) => wide.mediaPageRequested(kind, path, name)
            }
        }
    }
}
