// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The search over the messages stored on this computer, across all chats. Its title is the
// query field; a tapped result closes the page and hands its chat and message to the opener.
Page {
    id: page
    objectName: "searchScreen"

    property QtObject repository
    property string initialQuery: ""
    readonly property alias searchState: search
    signal resultChosen(string chatId, string messageId)

    function choose(chatId, messageId) {
        page.resultChosen(chatId, messageId)
        Navigator.close(page)
    }

    background: Rectangle { color: Theme.surface }

    MessageSearchState {
        id: search
        initialQuery: page.initialQuery
        repository: page.repository
        matchColor: Theme.dark ? Theme.scheme.tertiary : Theme.scheme.onTertiaryContainer
    }

    header: ToolBar {
        padding: 0
        implicitHeight: 56
        background: Rectangle { color: Theme.bar }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "searchBack"
                icon.source: "image://icon/arrow_back/" + Theme.onBar
                Accessible.name: Tr.t("back")
                onClicked: Navigator.close(page)
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.rightMargin: 12
                focus: true
                text: page.initialQuery
                placeholderText: Tr.t("search_messages")
                placeholderTextColor: Qt.rgba(Theme.onBar.r, Theme.onBar.g, Theme.onBar.b, 160 / 255)
                color: Theme.onBar
                font.pixelSize: 17 * Theme.textScale
                background: Item {}
                onTextEdited: search.textEdited(text)
                Component.onCompleted: forceActiveFocus()
            }
        }
    }

    BusyIndicator {
        objectName: "searchLoading"
        anchors.centerIn: parent
        visible: search.bodyKind === "loading"
        running: visible
    }

    EmptyState {
        objectName: "searchEmpty"
        anchors.fill: parent
        visible: search.bodyKind === "empty"
        icon: "search"
        title: Tr.t(search.emptyTitleKey)
        subtitle: Tr.t("search_local_note")
    }

    ListView {
        id: list
        objectName: "searchResults"
        anchors.fill: parent
        visible: search.bodyKind === "list"
        clip: true
        model: search.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "searchRow_" + index
            width: ListView.view.width
            height: Math.max(64, content.implicitHeight + 16)
            padding: 0
            onClicked: page.choose(row.modelData.chatId, row.modelData.messageId)

            RowLayout {
                id: content
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                Item {
                    Layout.preferredWidth: 38
                    Layout.preferredHeight: 38
                    Avatar {
                        visible: row.modelData.hasChat
                        size: 38
                        seed: row.modelData.hasChat ? row.modelData.avatar.seed : ""
                        label: row.modelData.hasChat ? row.modelData.avatar.label : ""
                        imagePath: row.modelData.hasChat ? row.modelData.avatar.imagePath : ""
                        icon: row.modelData.hasChat ? row.modelData.avatar.icon : ""
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "searchRowTitle"
                        Layout.fillWidth: true
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: 600
                    }
                    Text {
                        objectName: "searchRowPreview"
                        Layout.fillWidth: true
                        // Escaped in C++: the sender's name and the message are outside text.
                        text: row.modelData.styled
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
                Text {
                    objectName: "searchRowTime"
                    Layout.alignment: Qt.AlignTop | Qt.AlignRight
                    Layout.topMargin: 12
                    text: row.modelData.time
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12 * Theme.textScale
                }
            }
            Rectangle {
                visible: row.index > 0
                width: parent.width
                height: Theme.dividerThickness
                color: Theme.divider
            }
        }
    }
}
