// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The bar over an open chat: back (as a page of its own), avatar, title and the live subtitle,
// the call buttons, search and the chat menu.
Rectangle {
    id: header
    objectName: "chatHeader"

    required property ChatViewState chat
    signal back()

    readonly property bool standalone: chat.standalone
    readonly property color titleColor: standalone ? Theme.chat.onBar : Theme.onSurface
    readonly property color mutedColor: standalone ? Theme.chat.onBarMuted : Theme.onSurfaceVariant
    readonly property color highlightColor: standalone ? "white" : Theme.primary
    readonly property color iconColor: standalone ? Theme.chat.onBar : Theme.onSurfaceVariant

    implicitHeight: 56
    color: standalone ? Theme.chat.bar : Theme.surface
    z: 2

    // The raised look of the page's bar.
    Rectangle {
        visible: header.standalone
        anchors { left: parent.left; right: parent.right; top: parent.bottom }
        height: 2
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.18) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToolButton {
            objectName: "chatBack"
            visible: header.standalone
            icon.source: "image://icon/arrow_back/" + header.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("back")
            onClicked: header.back()
        }
        Item {
            visible: !header.standalone
            implicitWidth: 12
        }

        // Avatar, title and subtitle open the chat's information.
        Item {
            objectName: "chatHeaderInfo"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Avatar {
                id: avatar
                anchors.verticalCenter: parent.verticalCenter
                size: 40
                seed: header.chat.avatar.seed
                label: header.chat.avatar.label
                imagePath: header.chat.avatar.imagePath
                icon: header.chat.avatar.icon
            }
            Column {
                anchors { left: avatar.right; leftMargin: 12; right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 1

                Label {
                    objectName: "chatTitle"
                    width: parent.width
                    text: header.chat.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: header.titleColor
                    font.pixelSize: 17 * Theme.textScale
                    font.weight: 600
                }
                Row {
                    width: parent.width
                    spacing: 3
                    Icon {
                        visible: header.chat.subtitleLock
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lock"
                        size: 12
                        color: header.mutedColor
                    }
                    Label {
                        objectName: "chatSubtitle"
                        width: parent.width - (header.chat.subtitleLock ? 15 : 0)
                        text: header.chat.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: header.chat.subtitleHighlighted ? header.highlightColor : header.mutedColor
                        font.pixelSize: 13.5 * Theme.textScale
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: header.chat.menuAction("info")
            }
            // A direct chat's avatar shows the peer's photos.
            MouseArea {
                objectName: "chatHeaderAvatar"
                anchors.fill: avatar
                visible: !header.chat.isGroup && !header.chat.isSaved
                cursorShape: Qt.PointingHandCursor
                onClicked: galleryComponent.createObject(header, {chat: header.chat}).open()
            }
            Component {
                id: galleryComponent
                AvatarGallery {}
            }
        }

        ToolButton {
            objectName: "chatCallAudio"
            visible: header.chat.canCall && Calls.available
            onClicked: Calls.callChat(header.chat.repository, header.chat.chatId, false)
            icon.source: "image://icon/call/" + header.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("call_audio")
        }
        ToolButton {
            objectName: "chatCallVideo"
            visible: header.chat.canCall && Calls.available && !header.standalone
            onClicked: Calls.callChat(header.chat.repository, header.chat.chatId, true)
            icon.source: "image://icon/videocam/" + header.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("call_video_start")
        }
        ToolButton {
            objectName: "chatSearch"
            icon.source: "image://icon/search/" + header.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("search_in_chat")
            onClicked: header.chat.searchInChat()
        }
        ToolButton {
            objectName: "chatMenuButton"
            icon.source: "image://icon/more_vert/" + header.iconColor
            onClicked: menu.popup(this, 0, height)

            Menu {
                id: menu
                objectName: "chatMenu"
                Repeater {
                    model: header.chat.menuItems
                    MenuItem {
                        required property var modelData
                        objectName: "chatMenu_" + modelData.value
                        height: 48
                        text: modelData.label
                        icon.source: "image://icon/" + modelData.icon + "/" + Theme.onSurface
                        icon.width: 20
                        icon.height: 20
                        enabled: modelData.value !== "video_call" || Calls.available
                        onTriggered: {
                            if (modelData.value === "video_call")
                                Calls.callChat(header.chat.repository, header.chat.chatId, true)
                            else
                                header.chat.menuAction(modelData.value)
                        }
                    }
                }
                // The chat's shared media, on a page until the chat's information panel shows it.
                MenuItem {
                    objectName: "chatMenu_shared"
                    height: 48
                    text: Tr.t("shared_content")
                    icon.source: "image://icon/image/" + Theme.onSurface
                    icon.width: 20
                    icon.height: 20
                    onTriggered: Navigator.show(header, sharedMediaPage, {
                        repository: header.chat.repository, chatId: header.chat.chatId, title: Tr.t("shared_content")
                    })
                }
            }
        }
    }

    Component {
        id: sharedMediaPage
        SharedMediaPage { }
    }
}
