// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The chats tab of the phone layout: one list under a pinned bar, a search header that scrolls
// away and comes back as soon as the list moves up (pinned while searching) and the pinned
// folder tabs. The bars lie over the list, which leaves room for them at its top.
Rectangle {
    id: tab
    objectName: "homePhoneChats"

    required property HomeState home

    readonly property real barHeight: 56
    readonly property real searchHeight: 52
    readonly property real folderHeight: home.folderBarVisible ? 42 : 0
    // How far the search header has slid under the bar, 0 to 52.
    property real searchHidden: 0
    property real lastContentY: 0

    function scrollToTop() {
        body.scrollToTop()
    }

    color: Theme.surface

    ChatListBody {
        id: body
        anchors.fill: parent
        home: tab.home
        phone: true
        topSpace: tab.barHeight + tab.searchHeight + tab.folderHeight + phoneBanner.implicitHeight
    }

    Connections {
        target: body.list
        function onContentYChanged() {
            const y = body.list.contentY
            const delta = y - tab.lastContentY
            tab.lastContentY = y
            const atTop = y + body.list.topMargin - body.list.originY <= 0
            if (tab.home.searching || atTop)
                tab.searchHidden = 0
            else
                tab.searchHidden = Math.max(0, Math.min(tab.searchHeight, tab.searchHidden + delta))
        }
    }

    // The folder header, pinned below the search header's place.
    ChatListFolderBar {
        objectName: "phoneFolderBar"
        visible: tab.home.folderBarVisible
        y: tab.barHeight + tab.searchHeight - tab.searchHidden
        width: parent.width
        height: 42
        phone: true
        folders: tab.home.tabs
        currentId: tab.home.folderId
        onChosen: folderId => tab.home.selectFolder(folderId)
    }

    UpdateBanner {
        id: phoneBanner
        y: tab.barHeight + tab.searchHeight - tab.searchHidden + tab.folderHeight
        width: parent.width
        height: implicitHeight
    }

    // The search header.
    Rectangle {
        id: searchHeader
        objectName: "phoneSearchHeader"
        y: tab.barHeight - tab.searchHidden
        width: parent.width
        height: tab.searchHeight
        color: Theme.chat.bar

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 2
            anchors.bottomMargin: 10
            spacing: 6

            TextField {
                id: field
                objectName: "phoneSearchField"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                placeholderText: Tr.t("search_chats")
                placeholderTextColor: Theme.chat.onBarMuted
                color: "white"
                font.pixelSize: 16 * Theme.textScale
                leftPadding: 40
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: Rectangle {
                    radius: 20
                    color: Theme.dark ? Qt.rgba(1, 1, 1, 18 / 255) : Qt.rgba(0, 0, 0, 30 / 255)
                }
                onPressed: tab.home.startSearch()
                onTextEdited: tab.home.query = text
                Icon {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: Theme.chat.onBarMuted
                }
                Connections {
                    target: tab.home
                    function onSearchingChanged() {
                        if (!tab.home.searching) {
                            field.text = ""
                            if (field.activeFocus)
                                tab.forceActiveFocus()
                        }
                    }
                }
            }
            Button {
                objectName: "phoneSearchCancel"
                flat: true
                Layout.preferredWidth: tab.home.searching ? implicitWidth : 0
                opacity: tab.home.searching ? 1 : 0
                visible: Layout.preferredWidth > 0
                Behavior on Layout.preferredWidth { NumberAnimation { duration: 180 } }
                Behavior on opacity { NumberAnimation { duration: 180 } }
                text: Tr.t("cancel")
                Material.foreground: "white"
                onClicked: tab.home.stopSearch()
            }
        }
    }

    // The bar: back in archive mode, the title, the theme switch and the menu.
    Rectangle {
        objectName: "phoneBar"
        width: parent.width
        height: tab.barHeight
        color: Theme.chat.bar

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0

            ToolButton {
                objectName: "homeBack"
                visible: tab.home.archived
                icon.source: "image://icon/arrow_back/white"
                onClicked: tab.home.archived = false
            }
            Item { Layout.preferredWidth: tab.home.archived ? 4 : 12 }
            BusyIndicator {
                visible: tab.home.isOnline && tab.home.connection !== "online"
                running: visible
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                Layout.rightMargin: 10
                Material.accent: "white"
            }
            Label {
                objectName: "phoneTitle"
                Layout.fillWidth: true
                text: tab.home.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 21 * Theme.textScale
                font.bold: true
            }
            ToolButton {
                id: themeButton
                objectName: "phoneThemeButton"
                icon.source: "image://icon/" + (Theme.dark ? "light_mode" : "dark_mode") + "/white"
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: Theme.dark ? Tr.t("day_mode") : Tr.t("night_mode")
                onClicked: tab.home.toggleTheme()
                Connections {
                    target: Theme
                    function onChanged() { themeTurn.restart() }
                }
                ParallelAnimation {
                    id: themeTurn
                    RotationAnimation { target: themeButton.contentItem; from: 216; to: 360; duration: 250 }
                    OpacityAnimator { target: themeButton.contentItem; from: 0; to: 1; duration: 250 }
                }
            }
            ToolButton {
                objectName: "phoneMenuButton"
                icon.source: "image://icon/more_vert/white"
                onClicked: phoneMenu.popup()
                Menu {
                    id: phoneMenu
                    objectName: "phoneMenu"
                    MenuItem {
                        objectName: "phoneMenu_group"
                        height: 48
                        text: Tr.t("new_group")
                        icon.source: "image://icon/group/" + Theme.onSurfaceVariant
                        onTriggered: tab.home.newGroup()
                    }
                    MenuItem {
                        objectName: "phoneMenu_saved"
                        height: 48
                        text: Tr.t("saved_messages")
                        icon.source: "image://icon/bookmark/" + Theme.onSurfaceVariant
                        onTriggered: tab.home.openSaved()
                    }
                    MenuItem {
                        objectName: "phoneMenu_archive"
                        visible: tab.home.archivedCount > 0 && !tab.home.archived
                        height: visible ? 48 : 0
                        text: Tr.t("archive")
                        icon.source: "image://icon/archive/" + Theme.onSurfaceVariant
                        onTriggered: tab.home.archived = true
                    }
                    MenuItem {
                        objectName: "phoneMenu_read"
                        height: 48
                        text: Tr.t("mark_all_read")
                        icon.source: "image://icon/done_all/" + Theme.onSurfaceVariant
                        onTriggered: tab.home.markAllRead()
                    }
                }
            }
        }
    }
}
