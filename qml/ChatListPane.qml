// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The full list pane of the wide layout: the top bar with the list search field, the folder
// tabs, the update banner's place and the chat list with its extra first row.
Rectangle {
    id: pane
    objectName: "homeListPane"

    required property HomeState home
    signal menuRequested()

    function focusSearch() {
        searchField.forceActiveFocus()
    }

    color: Theme.surface

    // The search field gives the focus back when the search stops.
    Connections {
        target: pane.home
        function onSearchingChanged() {
            if (!pane.home.searching) {
                searchField.text = ""
                if (searchField.activeFocus)
                    pane.forceActiveFocus()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar: menu or back, the search field, new chat.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            spacing: 4

            ToolButton {
                objectName: pane.home.searching || pane.home.archived ? "homeBack" : "homeMenu"
                icon.source: "image://icon/" + (pane.home.searching || pane.home.archived ? "arrow_back" : "menu")
                             + "/" + Theme.onSurfaceVariant
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: pane.home.searching || pane.home.archived ? Tr.t("back") : Tr.t("menu")
                onClicked: {
                    if (pane.home.searching)
                        pane.home.stopSearch()
                    else if (pane.home.archived)
                        pane.home.archived = false
                    else
                        pane.menuRequested()
                }
            }
            TextField {
                id: searchField
                objectName: "homeSearchField"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                placeholderText: Tr.t("search")
                font.pixelSize: 17 * Theme.textScale
                leftPadding: 44
                rightPadding: clearButton.visible ? 40 : 16
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                color: Theme.onSurface
                background: Rectangle {
                    radius: 22
                    color: Theme.fieldFill
                }
                onTextEdited: pane.home.query = text
                onPressed: pane.home.startSearch()
                onActiveFocusChanged: if (activeFocus && !pane.home.searching) pane.home.startSearch()
                // X11 binds Ctrl+K to "delete to end of line"; here it belongs to the home screen.
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_K && (event.modifiers & Qt.ControlModifier))
                        event.accepted = pane.home.handleKey(event.key, event.modifiers)
                }

                Icon {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                ToolButton {
                    id: clearButton
                    objectName: "homeSearchClear"
                    visible: pane.home.query !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: "image://icon/close/" + Theme.onSurfaceVariant
                    onClicked: {
                        searchField.text = ""
                        pane.home.query = ""
                    }
                }
            }
            ToolButton {
                objectName: "homeNewChat"
                visible: !pane.home.archived
                icon.source: "image://icon/edit/" + Theme.onSurfaceVariant
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: Tr.t("new_chat")
                onClicked: pane.home.newChat()
            }
        }

        ChatListFolderBar {
            Layout.fillWidth: true
            Layout.preferredHeight: 42
            visible: pane.home.folderBarVisible
            folders: pane.home.tabs
            currentId: pane.home.folderId
            onChosen: folderId => pane.home.selectFolder(folderId)
        }

        UpdateBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }

        ChatListBody {
            Layout.fillWidth: true
            Layout.fillHeight: true
            home: pane.home
            phone: false
        }
    }
}
