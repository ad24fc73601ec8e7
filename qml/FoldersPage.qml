// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The chat folders: the tab switch, the user's folders (dragged by their handle to reorder,
// deleted at once, tapped to edit), a new folder, and the default folders that are missing.
SettingsPage {
    id: page
    objectName: "foldersPage"
    title: Tr.t("chat_folders")

    FoldersPageState { id: folders }

    Component {
        id: editorPage
        FolderEditorPage { }
    }
    function openEditor(folderId) {
        return page.push(editorPage, { folderId: folderId })
    }

    SettingsSection {
        footer: Tr.t("chat_folders_desc")
        SettingsSwitch {
            objectName: "foldersShowTabs"
            title: Tr.t("show_folder_tabs")
            checked: folders.showTabs
            onToggleRequested: on => folders.setShowTabs(on)
        }
    }

    SettingsSection {
        title: Tr.t("my_folders")

        Item {
            id: folderList
            objectName: "folderList"
            Layout.fillWidth: true
            implicitHeight: column.implicitHeight

            // While a row is dragged: the gap it would drop into, else -1.
            property int dropGap: -1

            // The gap (counted before the row is taken out) under the dragged row's centre: the
            // number of rows whose resting centre lies above it, the dragged row's own included.
            function gapAt(centreY) {
                let gap = 0
                for (let i = 0; i < rows.count; ++i) {
                    const other = rows.itemAt(i)
                    if (other && other.y + other.height / 2 < centreY)
                        gap = i + 1
                }
                return gap
            }
            function gapY(gap) {
                if (rows.count === 0)
                    return 0
                if (gap >= rows.count) {
                    const last = rows.itemAt(rows.count - 1)
                    return last.y + last.height
                }
                return rows.itemAt(gap).y
            }

            Column {
                id: column
                width: parent.width
                Repeater {
                    id: rows
                    model: folders
                    delegate: Item {
                        id: entry
                        required property int index
                        required property string folderId
                        required property string name
                        required property string description
                        // Set by the handle's drag: whether it is on, and where it began.
                        property bool dragging: false
                        property real pressY: 0
                        readonly property real offset: dragging ? handleDrag.centroid.scenePosition.y - pressY : 0
                        objectName: "folderRow_" + folderId
                        width: column.width
                        height: folderRow.implicitHeight
                        z: dragging ? 2 : 0
                        onOffsetChanged: if (dragging) folderList.dropGap = folderList.gapAt(y + height / 2 + offset)
                        onDraggingChanged: {
                            if (dragging) {
                                folderList.dropGap = folderList.gapAt(y + height / 2)
                                return
                            }
                            const gap = folderList.dropGap
                            folderList.dropGap = -1
                            if (gap >= 0)
                                folders.move(index, gap)
                        }

                        // The row and its handle move together while dragged.
                        Item {
                            width: parent.width
                            height: parent.height
                            transform: Translate { y: entry.offset }

                            SettingsRow {
                                id: folderRow
                                width: parent.width
                                title: entry.name
                                subtitle: entry.description
                                tappable: true
                                background: Rectangle {
                                    color: entry.dragging ? Theme.surfaceContainerHighest
                                           : folderRow.down || folderRow.hovered
                                             ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, folderRow.down ? 0.1 : 0.05)
                                             : "transparent"
                                }
                                // The handle's place; the handle itself stands above the row.
                                leading: Component { Item { implicitWidth: 30; implicitHeight: 24 } }
                                onTapped: page.openEditor(entry.folderId)
                                ToolButton {
                                    objectName: "folderDelete"
                                    icon.source: "image://icon/delete/" + Theme.error
                                    icon.color: Theme.error
                                    ToolTip.visible: hovered
                                    ToolTip.delay: 400
                                    ToolTip.text: Tr.t("delete")
                                    onClicked: folders.remove(entry.folderId)
                                }
                            }
                            Item {
                                objectName: "folderHandle"
                                x: 8
                                width: 46
                                height: parent.height
                                Icon {
                                    anchors.centerIn: parent
                                    name: "drag_indicator"
                                    color: Theme.onSurfaceVariant
                                }
                                HoverHandler { cursorShape: Qt.SizeVerCursor }
                                // A press on the handle holds the page still, so that the drag
                                // moves the row and does not scroll.
                                PointHandler {
                                    onActiveChanged: page.flickable.interactive = !active
                                }
                                DragHandler {
                                    id: handleDrag
                                    target: null
                                    xAxis.enabled: false
                                    grabPermissions: PointerHandler.CanTakeOverFromAnything
                                    onActiveChanged: {
                                        if (active) {
                                            // Inside a dialog (a popup) Qt 6.4 hands the handler no
                                            // press, so the press position reads as 0: the drag then
                                            // counts from where it was recognised.
                                            const now = centroid.scenePosition.y
                                            const pressed = centroid.scenePressPosition.y
                                            entry.pressY = Math.abs(now - pressed) <= 3 * Qt.styleHints.startDragDistance ? pressed : now
                                        }
                                        page.flickable.interactive = !active
                                        entry.dragging = active
                                    }
                                }
                            }
                        }
                    }
                }
            }
            // Where the dragged row would land.
            Rectangle {
                objectName: "folderDropLine"
                visible: folderList.dropGap >= 0
                x: 16
                width: parent.width - 32
                height: 2
                y: folderList.gapY(Math.max(0, folderList.dropGap)) - 1
                z: 3
                color: Theme.primary
            }
        }

        SettingsRow {
            objectName: "folderCreate"
            title: Tr.t("create_folder")
            titleColor: Theme.primary
            tappable: true
            leading: Component {
                Icon {
                    name: "create_new_folder"
                    color: Theme.primary
                }
            }
            onTapped: page.openEditor("")
        }
    }

    SettingsSection {
        objectName: "foldersRecommended"
        visible: folders.recommended.length > 0
        title: Tr.t("recommended_folders")
        Repeater {
            model: folders.recommended
            delegate: SettingsRow {
                required property var modelData
                objectName: "folderRecommended_" + modelData.id
                iconName: "folder"
                title: modelData.name
                Button {
                    objectName: "folderAdd"
                    text: Tr.t("add")
                    // A tonal button: the primary colour on a pale tint of it.
                    Material.elevation: 0
                    Material.background: Qt.tint(Theme.surface, Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.16))
                    Material.foreground: Theme.primary
                    onClicked: folders.addDefault(modelData.id)
                }
            }
        }
    }
}
