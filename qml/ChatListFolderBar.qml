// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The folder tabs above the list: "all" first, then the user's folders with the number of
// their unread unmuted chats. In the phone header it takes the bar's colours.
Rectangle {
    id: bar
    objectName: "folderBar"

    // The user's folders as [{id, label, badge}]; "all" comes first.
    property var folders: []
    readonly property var tabs: {
        const all = [{ id: "all", label: Tr.t("folder_all"), badge: 0 }]
        for (let i = 0; i < folders.length; ++i)
            all.push(folders[i])
        return all
    }
    property string currentId: "all"
    property bool phone: false
    signal chosen(string folderId)
    signal folderPressed(string folderId)
    onFolderPressed: openFolderSettings()

    // The folders page on its own, 440 wide in wide windows; a long press on a tab opens it.
    function openFolderSettings() {
        return Navigator.show(bar, foldersPage, {}, 440)
    }
    Component {
        id: foldersPage
        FoldersPage { }
    }

    readonly property color indicatorColor: phone ? "white" : Theme.primary
    readonly property color mutedColor: phone ? Theme.chat.onBarMuted : Theme.onSurfaceVariant

    implicitHeight: 42
    color: phone ? Theme.chat.bar : Theme.surface

    ListView {
        anchors.fill: parent
        orientation: ListView.Horizontal
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: bar.tabs
        delegate: Item {
            id: tab
            required property var modelData
            required property int index
            readonly property bool current: modelData.id === bar.currentId
            readonly property color labelColor: current ? bar.indicatorColor : bar.mutedColor
            objectName: "folderTab_" + modelData.id
            width: tabRow.implicitWidth + 28
            height: ListView.view.height

            Row {
                id: tabRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    objectName: "folderLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.modelData.label
                    textFormat: Text.PlainText
                    color: tab.labelColor
                    font.pixelSize: 14.5 * Theme.textScale
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "folderBadge"
                    visible: tab.modelData.badge > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(18, badgeText.implicitWidth + 10)
                    height: 18
                    radius: 9
                    color: tab.labelColor
                    Text {
                        id: badgeText
                        objectName: "folderBadgeText"
                        anchors.centerIn: parent
                        text: tab.modelData.badge
                        textFormat: Text.PlainText
                        color: bar.color
                        font.pixelSize: 11.5 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                }
            }
            Rectangle {
                visible: tab.current
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: tabRow.implicitWidth + 8
                height: 3
                radius: 1.5
                color: bar.indicatorColor
            }
            TapHandler {
                onTapped: bar.chosen(tab.modelData.id)
                onLongPressed: {
                    if (tab.modelData.id !== "all")
                        bar.folderPressed(tab.modelData.id)
                }
            }
        }
    }
}
