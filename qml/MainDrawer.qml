// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The navigation panel from the left edge: who is signed in, the other accounts, the pages
// reached from home, night mode and, at the foot, the version. Every entry that leads elsewhere
// closes the drawer before it acts; the night switch and the accounts toggle leave it open.
Drawer {
    id: drawer
    objectName: "mainDrawer"

    // My profile map and avatar; whether the account is online (local profiles have no accounts).
    property var me: null
    property bool hasEmojiStatus: false
    property var meAvatar: null
    property bool online: false
    // [{key, name, avatar}]: at most two accounts that are not the current one.
    property var otherAccounts: []
    // [{key, name, avatar, current, badgeText}] in opening order.
    property var accounts: []
    property bool dark: Theme.dark
    property bool expanded: false

    signal settingsChosen()
    signal savedChosen()
    signal newGroupChosen()
    signal contactsChosen()
    signal myProfileChosen()
    signal emojiStatusChosen()
    signal aboutChosen()
    signal accountChosen(string key)
    signal addAccountChosen()
    signal switchProfileChosen()
    signal nightToggled(bool on)
    // The drawer is about to show; its owner refreshes what the rows show.
    signal opening()

    // Closes first, then acts.
    function leaveFor(action) {
        close()
        action()
    }

    width: Math.min(Theme.drawerWidth, parent ? parent.width - 56 : Theme.drawerWidth)
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    onAboutToShow: {
        expanded = false
        opening()
    }

    background: Rectangle { color: Theme.surface }

    contentItem: ColumnLayout {
        spacing: 0

        // The header: me, two other accounts, my name and the emoji status link.
        Item {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 20 + 14

            ColumnLayout {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 20
                anchors.rightMargin: 12
                anchors.topMargin: 20
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Avatar {
                        objectName: "drawerMyAvatar"
                        size: 60
                        seed: drawer.meAvatar ? drawer.meAvatar.seed : ""
                        label: drawer.meAvatar ? drawer.meAvatar.label : ""
                        imagePath: drawer.meAvatar ? drawer.meAvatar.imagePath : ""
                        icon: drawer.meAvatar ? drawer.meAvatar.icon : ""
                        TapHandler { onTapped: drawer.leaveFor(drawer.myProfileChosen) }
                    }
                    Item { Layout.fillWidth: true }
                    Repeater {
                        model: drawer.otherAccounts
                        delegate: Avatar {
                            required property var modelData
                            objectName: "drawerOtherAvatar_" + modelData.key
                            Layout.leftMargin: 8
                            Layout.alignment: Qt.AlignTop
                            size: 34
                            seed: modelData.avatar ? modelData.avatar.seed : ""
                            label: modelData.avatar ? modelData.avatar.label : ""
                            imagePath: modelData.avatar ? modelData.avatar.imagePath : ""
                            icon: modelData.avatar ? modelData.avatar.icon : ""
                            TapHandler { onTapped: drawer.leaveFor(() => drawer.accountChosen(modelData.key)) }
                        }
                    }
                }
                Item { Layout.preferredHeight: 14; Layout.preferredWidth: 1 }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            id: nameText
                            objectName: "drawerName"
                            Layout.fillWidth: true
                            text: drawer.me ? drawer.me.displayName : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurface
                            font.pixelSize: 15.5 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "drawerEmojiStatus"
                            text: drawer.hasEmojiStatus ? Tr.t("change_emoji_status")
                                                                     : Tr.t("set_emoji_status")
                            color: Theme.primary
                            font.pixelSize: 13.5 * Theme.textScale
                            TapHandler { onTapped: drawer.leaveFor(drawer.emojiStatusChosen) }
                        }
                    }
                    ToolButton {
                        objectName: "drawerAccountsToggle"
                        visible: drawer.online
                        icon.source: "image://icon/expand_more/" + Theme.onSurfaceVariant
                        rotation: drawer.expanded ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                        ToolTip.visible: hovered
                        ToolTip.delay: 400
                        ToolTip.text: Tr.t("accounts")
                        onClicked: drawer.expanded = !drawer.expanded
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: entries.implicitHeight + 12
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: entries
                y: 6
                width: parent.width
                spacing: 0

                Item {
                    objectName: "drawerAccounts"
                    Layout.fillWidth: true
                    clip: true
                    implicitHeight: drawer.expanded ? accountList.implicitHeight : 0
                    Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

                    ColumnLayout {
                        id: accountList
                        width: parent.width
                        spacing: 0
                        Repeater {
                            model: drawer.expanded ? drawer.accounts : []
                            delegate: AccountRow {
                                required property var modelData
                                objectName: "accountRow_" + modelData.key
                                Layout.fillWidth: true
                                profile: ({ displayName: modelData.name })
                                avatar: modelData.avatar
                                current: modelData.current
                                badgeText: modelData.badgeText || ""
                                onChosen: drawer.leaveFor(() => drawer.accountChosen(modelData.key))
                            }
                        }
                        HomeDrawerEntry {
                            objectName: "drawerAddAccount"
                            Layout.fillWidth: true
                            iconName: "add"
                            text: Tr.t("add_account")
                            onClicked: drawer.leaveFor(drawer.addAccountChosen)
                        }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                    }
                }

                HomeDrawerEntry {
                    objectName: "drawerMyProfile"
                    Layout.fillWidth: true
                    iconName: "account_circle"
                    text: Tr.t("my_profile")
                    onClicked: drawer.leaveFor(drawer.myProfileChosen)
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                HomeDrawerEntry {
                    objectName: "drawerNewGroup"
                    Layout.fillWidth: true
                    iconName: "group"
                    text: Tr.t("new_group")
                    onClicked: drawer.leaveFor(drawer.newGroupChosen)
                }
                HomeDrawerEntry {
                    objectName: "drawerContacts"
                    Layout.fillWidth: true
                    iconName: "person"
                    text: Tr.t("contacts")
                    onClicked: drawer.leaveFor(drawer.contactsChosen)
                }
                HomeDrawerEntry {
                    objectName: "drawerSaved"
                    Layout.fillWidth: true
                    iconName: "bookmark"
                    text: Tr.t("saved_messages")
                    onClicked: drawer.leaveFor(drawer.savedChosen)
                }
                HomeDrawerEntry {
                    objectName: "drawerSettings"
                    Layout.fillWidth: true
                    iconName: "settings"
                    text: Tr.t("settings")
                    onClicked: drawer.leaveFor(drawer.settingsChosen)
                }
                HomeDrawerEntry {
                    objectName: "drawerSwitchProfile"
                    visible: !drawer.online
                    Layout.fillWidth: true
                    iconName: "switch_account"
                    text: Tr.t("switch_profile")
                    onClicked: drawer.leaveFor(drawer.switchProfileChosen)
                }
                HomeDrawerEntry {
                    objectName: "drawerNight"
                    Layout.fillWidth: true
                    iconName: "dark_mode"
                    text: Tr.t("night_mode")
                    onClicked: nightSwitch.toggle()
                    Switch {
                        id: nightSwitch
                        objectName: "drawerNightSwitch"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        checked: drawer.dark
                        // The switch and a click on its row both land here.
                        onCheckedChanged: if (checked !== drawer.dark) drawer.nightToggled(checked)
                    }
                }
            }
        }

        // The foot: the program and its version; a tap opens About.
        Item {
            objectName: "drawerFooter"
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 12 + 16
            Column {
                id: footer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                y: 12
                Text {
                    width: parent.width
                    text: Tr.t("app_desktop", { app: "<b>Varnel</b>" })
                    textFormat: Text.StyledText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13 * Theme.textScale
                }
                Text {
                    width: parent.width
                    text: Tr.t("version_about", { v: "0.6.5" })
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13 * Theme.textScale
                }
            }
            TapHandler { onTapped: drawer.leaveFor(drawer.aboutChosen) }
        }
    }
}
