// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The compact list pane: every chat of the mode as an avatar, without folders or search.
Rectangle {
    id: rail
    objectName: "homeRail"

    required property HomeState home
    signal menuRequested()

    color: Theme.surface

    Item {
        id: header
        width: parent.width
        height: 56
        ToolButton {
            objectName: rail.home.archived ? "homeBack" : "homeMenu"
            anchors.centerIn: parent
            icon.source: "image://icon/" + (rail.home.archived ? "arrow_back" : "menu") + "/" + Theme.onSurfaceVariant
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: rail.home.archived ? Tr.t("back") : Tr.t("menu")
            onClicked: rail.home.archived ? rail.home.archived = false : rail.menuRequested()
        }
    }

    ListView {
        objectName: "homeRailList"
        anchors.top: header.bottom
        anchors.bottom: newChat.visible ? newChat.top : parent.bottom
        width: parent.width
        clip: true
        model: rail.home.railChats
        header: ChatListRailItem {
            objectName: "railArchive"
            width: ListView.view ? ListView.view.width : 0
            visible: !rail.home.archived && rail.home.archivedCount > 0
            height: visible ? 64 : 0
            title: Tr.t("archive")
            unread: rail.home.archivedUnread
            muted: true
            onTapped: rail.home.archived = true
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.chat.badgeMuted
                Icon {
                    anchors.centerIn: parent
                    name: "archive"
                    size: 24
                    color: "white"
                }
            }
        }
        footer: Item { width: 1; height: 16 }
        delegate: ChatListRailItem {
            id: item
            required property string chatId
            required property var avatar
            required property string railBadgeText
            required property int index
            required property var model
            objectName: "railChat_" + chatId
            width: ListView.view.width
            title: model.title
            selected: model.selected
            unread: model.unread
            muted: model.muted
            badgeText: railBadgeText
            onTapped: rail.home.open(chatId)
            Avatar {
                size: 50
                seed: item.avatar ? item.avatar.seed : ""
                label: item.avatar ? item.avatar.label : ""
                imagePath: item.avatar ? item.avatar.imagePath : ""
                icon: item.avatar ? item.avatar.icon : ""
            }
        }
    }

    ToolButton {
        id: newChat
        objectName: "railNewChat"
        visible: !rail.home.archived
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        icon.source: "image://icon/edit/" + Theme.primary
        ToolTip.visible: hovered
        ToolTip.delay: 400
        ToolTip.text: Tr.t("new_chat")
        onClicked: rail.home.newChat()
    }
}
