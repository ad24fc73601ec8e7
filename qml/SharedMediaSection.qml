// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// What a chat has shared: a row of tabs with counts (only the kinds with messages) and the
// chosen kind below. Nothing at all when the chat has shared nothing. The content scrolls by
// itself, so a grid of thousands of pictures makes only the cells on screen.
Item {
    id: section
    objectName: "sharedMediaSection"

    property QtObject repository
    property string chatId
    readonly property alias sharedState: shared

    // A picture or a video to show on a page of its own.
    signal pageRequested(string page, string path, string name)

    visible: !shared.empty
    implicitHeight: shared.empty ? 0 : 400

    SharedMediaState {
        id: shared
        repository: section.repository
        chatId: section.chatId
        onPageRequested: (page, path, name) => section.pageRequested(page, path, name)
    }

    Rectangle {
        id: divider
        width: parent.width
        height: 1
        color: Theme.divider
    }

    ListView {
        id: chips
        objectName: "sharedTabs"
        y: divider.height + 6
        width: parent.width
        height: 36
        orientation: ListView.Horizontal
        leftMargin: 8
        rightMargin: 8
        spacing: 8
        clip: true
        model: shared.tabs
        delegate: Rectangle {
            required property var modelData
            readonly property bool selected: modelData.kind === shared.tab
            objectName: "sharedTab_" + modelData.kind
            height: 32
            y: 2
            width: chipText.implicitWidth + 24
            radius: 8
            color: selected ? Qt.alpha(Theme.primary, 0.16) : "transparent"
            border.width: selected ? 0 : 1
            border.color: Theme.outlineVariant
            Text {
                id: chipText
                objectName: "sharedTabLabel"
                anchors.centerIn: parent
                text: modelData.label
                textFormat: Text.PlainText
                color: selected ? Theme.primary : Theme.onSurface
                font.pixelSize: 14 * Theme.textScale
                font.weight: 500
            }
            TapHandler { onTapped: shared.tab = modelData.kind }
        }
    }

    Item {
        id: content
        anchors { left: parent.left; right: parent.right; top: chips.bottom; topMargin: 6; bottom: parent.bottom }
        clip: true

        // The tab's content fades in when the tab changes.
        opacity: 1
        Connections {
            target: shared
            function onTabChanged() { fade.restart() }
        }
        NumberAnimation { id: fade; target: content; property: "opacity"; from: 0; to: 1; duration: 180 }

        SharedMediaGridView {
            anchors.fill: parent
            visible: shared.tab === 0
            grid: shared.grid
            onOpened: attachment => shared.open(attachment)
        }
        ListView {
            objectName: "sharedFiles"
            anchors.fill: parent
            visible: shared.tab === 1 || shared.tab === 3
            model: visible ? shared.fileRows : []
            delegate: SharedMediaFileRow {
                required property var modelData
                width: ListView.view.width
                row: modelData
                onTapped: shared.open(modelData.attachment)
            }
        }
        ListView {
            objectName: "sharedLinks"
            anchors.fill: parent
            visible: shared.tab === 2
            model: visible ? shared.linkRows : []
            delegate: SharedMediaLinkRow {
                required property var modelData
                width: ListView.view.width
                row: modelData
                onTapped: MessageText.openUrl(modelData.link)
            }
        }
    }
}
