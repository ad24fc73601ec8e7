// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The layout of narrow windows: four tabs kept alive side by side (chats, contacts, settings,
// my profile) over a bottom navigation bar, and the new-message button on the chats tab.
Item {
    id: phone
    objectName: "homePhone"

    required property HomeState home
    property var me: null
    property var meAvatar: null
    signal leaveRequested()
    signal lockRequested()

    function scrollToTop() {
        chats.scrollToTop()
    }

    StackLayout {
        id: tabs
        anchors.top: parent.top
        anchors.bottom: nav.top
        width: parent.width
        currentIndex: phone.home.tab

        HomePhoneChats {
            id: chats
            home: phone.home
        }
        Item {
            objectName: "phoneContacts"
            ContactsPage {
                anchors.fill: parent
                embedded: true
                repository: phone.home.repository
                selectChat: chatId => phone.home.open(chatId)
                addContact: () => phone.home.newChat()
            }
        }
        SettingsHub {
            objectName: "phoneSettings"
            inTab: true
        }
        Item {
            objectName: "phoneProfile"
            ProfilePage {
                anchors.fill: parent
                userId: phone.home.meId
                repository: phone.home.repository
                selectChat: chatId => phone.home.open(chatId)
            }
        }
    }

    RoundButton {
        objectName: "homeNewMessage"
        visible: phone.home.fabVisible
        anchors.right: parent.right
        anchors.bottom: nav.top
        anchors.margins: 16
        width: 56
        height: 56
        highlighted: true
        icon.source: "image://icon/add/" + Theme.onPrimary
        ToolTip.visible: hovered
        ToolTip.delay: 400
        ToolTip.text: Tr.t("new_message")
        onClicked: phone.home.newChat()
    }

    // The navigation bar: labels always shown; the chats entry carries the unread chats.
    Rectangle {
        id: nav
        objectName: "homeNavBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 64
        color: Theme.surfaceContainerHighest

        Row {
            anchors.fill: parent
            Repeater {
                model: [
                    { key: "tab_chats", icon: "chat" },
                    { key: "contacts", icon: "person" },
                    { key: "settings", icon: "settings" },
                    { key: "tab_profile", icon: "" },
                ]
                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property bool current: phone.home.tab === index
                    readonly property color tint: current ? Theme.primary : Theme.onSurfaceVariant
                    objectName: "navTab_" + index
                    width: nav.width / 4
                    height: nav.height

                    Item {
                        id: glyph
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10
                        width: 30
                        height: 30
                        Icon {
                            anchors.centerIn: parent
                            visible: entry.modelData.icon !== ""
                            name: entry.modelData.icon
                            size: 24
                            color: entry.tint
                        }
                        Rectangle {
                            visible: entry.index === 3
                            anchors.fill: parent
                            radius: 15
                            color: "transparent"
                            border.width: 2
                            border.color: entry.current ? Theme.primary : "transparent"
                            Avatar {
                                anchors.centerIn: parent
                                size: 26
                                seed: phone.meAvatar ? phone.meAvatar.seed : ""
                                label: phone.meAvatar ? phone.meAvatar.label : ""
                                imagePath: phone.meAvatar ? phone.meAvatar.imagePath : ""
                                icon: phone.meAvatar ? phone.meAvatar.icon : ""
                            }
                        }
                        ChatListBadge {
                            objectName: "navBadge"
                            visible: entry.index === 0 && phone.home.navBadgeText !== ""
                            x: parent.width - 8
                            y: -4
                            text: phone.home.navBadgeText
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: glyph.bottom
                        anchors.topMargin: 2
                        text: Tr.t(entry.modelData.key)
                        textFormat: Text.PlainText
                        color: entry.tint
                        font.pixelSize: 12 * Theme.textScale
                        font.weight: entry.current ? Font.DemiBold : Font.Normal
                    }
                    TapHandler {
                        onTapped: phone.home.tab = entry.index
                    }
                }
            }
        }
    }
}
