// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// What the list pane shows below its bars: a spinner while loading, an empty state, or the
// chats with the search-messages row or the archive row first. The phone layout uses it with
// its own first rows and empty states without a button.
Item {
    id: body

    required property HomeState home
    property bool phone: false
    property alias list: listView
    // Extra space above the first row, for bars laid over the list.
    property real topSpace: 0
    property real bottomSpace: phone ? 96 : 88

    readonly property string kind: phone ? home.phoneBodyKind : home.bodyKind

    function scrollToTop() {
        toTop.from = listView.contentY
        toTop.to = listView.originY - listView.topMargin
        toTop.restart()
    }

    NumberAnimation {
        id: toTop
        target: listView
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
    }

    BusyIndicator {
        objectName: "homeLoading"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: body.topSpace / 2
        visible: body.kind === "loading"
        running: visible
    }

    EmptyState {
        objectName: "homeEmpty"
        anchors.fill: parent
        anchors.topMargin: body.topSpace
        visible: body.kind === "empty" || body.kind === "emptyArchive"
        icon: body.kind === "emptyArchive" ? "archive" : "chat"
        title: body.kind === "emptyArchive" ? Tr.t("archive_empty") : Tr.t("no_chats")
        subtitle: body.kind === "emptyArchive" ? "" : Tr.t("no_chats_hint")
        Button {
            objectName: "homeEmptyNewChat"
            visible: !body.phone && body.kind === "empty"
            highlighted: true
            icon.source: "image://icon/add/" + Theme.onPrimary
            text: Tr.t("new_chat")
            onClicked: body.home.newChat()
        }
    }

    ChatListMenu { id: rowMenu }

    ListView {
        id: listView
        objectName: "homeChats"
        anchors.fill: parent
        // The phone list is pulled down past its top to reveal the archive.
        visible: body.kind === "list" || (body.phone && body.kind !== "loading")
        topMargin: body.topSpace
        clip: true
        boundsBehavior: body.phone ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        reuseItems: true
        model: body.kind === "list" ? body.home.chats : null
        onContentYChanged: if (body.phone) body.home.onOverscroll(contentY + topMargin - originY)

        header: Column {
            width: ListView.view ? ListView.view.width : 0

            Item {
                objectName: "homeArchiveSlot"
                width: parent.width
                visible: body.phone
                height: body.phone && body.home.phoneArchiveRowShown ? 72 : 0
                clip: true
                Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                ChatListArchiveRow {
                    width: parent.width
                    count: body.home.archivedCount
                    unread: body.home.archivedUnread
                    onTapped: body.home.archived = true
                }
            }
            ChatListArchiveRow {
                width: parent.width
                visible: !body.phone && body.home.archiveRowOffered
                height: visible ? 72 : 0
                count: body.home.archivedCount
                unread: body.home.archivedUnread
                onTapped: body.home.archived = true
            }
            ItemDelegate {
                objectName: "homeSearchMessages"
                width: parent.width
                visible: body.home.searchRowOffered
                height: visible ? 64 : 0
                onClicked: body.home.openSearch(body.home.searchRowQuery)
                contentItem: Row {
                    spacing: 16
                    leftPadding: 4
                    Rectangle {
                        width: 40
                        height: 40
                        radius: 20
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.15)
                        Icon {
                            anchors.centerIn: parent
                            name: "manage_search"
                            size: 22
                            color: Theme.primary
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("search_messages_for", { q: body.home.searchRowQuery })
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 15 * Theme.textScale
                    }
                }
            }
        }
        footer: Item {
            width: 1
            height: body.bottomSpace
        }
        delegate: ChatListRow {
            // A row kept for reuse (its chat left the list) is nobody's row until it is reused.
            property bool pooled: false
            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false
            objectName: pooled ? "" : "homeChat_" + chatId
            width: ListView.view.width
            listModel: body.home.chats
            selectable: !body.phone
            onTapped: chatId => {
                if (body.phone && body.home.searching)
                    body.home.stopSearch()
                body.home.open(chatId)
            }
            onMenuRequested: (chatId, item, x, y) => rowMenu.show(body.home.chats, chatId, item, x, y)
        }
        ScrollBar.vertical: ScrollBar { }
    }
}
