// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A bottom sheet of message rows (the pinned messages, search results): what was fetched when it
// opened, a preview over a second line each, and an optional action per row.
Drawer {
    id: sheet

    // [{id, preview, line or time}]
    property var rows: []
    property string emptyIcon
    property string emptyText
    // The action button's icon and tooltip; none when empty.
    property string actionIcon
    property string actionTip
    signal action(string messageId)

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(content.implicitHeight + 24, (parent ? parent.height : 600) * 0.7)
    background: Rectangle {
        color: Theme.surface
        radius: 16
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 16; color: parent.color }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 0

        // The drag handle.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            width: 32
            height: 4
            radius: 2
            color: Theme.outlineVariant
        }
        EmptyState {
            objectName: "sheetEmpty"
            visible: sheet.rows.length === 0
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            icon: sheet.emptyIcon
            title: sheet.emptyText
        }
        ListView {
            objectName: "sheetRows"
            visible: sheet.rows.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: contentHeight
            clip: true
            model: sheet.rows
            delegate: ItemDelegate {
                id: row
                required property var modelData
                width: ListView.view.width
                contentItem: RowLayout {
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.preview
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: Theme.onSurface
                            font.pixelSize: 15 * Theme.textScale
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.line !== undefined ? row.modelData.line : row.modelData.time
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 13 * Theme.textScale
                        }
                    }
                    ToolButton {
                        visible: sheet.actionIcon !== ""
                        icon.source: "image://icon/" + sheet.actionIcon + "/" + Theme.onSurfaceVariant
                        ToolTip.visible: hovered
                        ToolTip.text: sheet.actionTip
                        onClicked: {
                            sheet.close()
                            sheet.action(row.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
