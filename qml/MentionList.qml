// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The members offered for the mention being typed: avatar, display name and "@" user name; at
// most 260 high, scrolling beyond that.
ListView {
    id: list
    objectName: "mentionList"

    // [{id, userName, displayName, avatar}]
    property var rows: []
    signal picked(string userId)

    implicitHeight: Math.min(contentHeight, 260)
    model: rows
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    delegate: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        objectName: "mentionRow" + index
        width: ListView.view.width
        height: 50
        focusPolicy: Qt.NoFocus
        onClicked: list.picked(modelData.id)
        contentItem: RowLayout {
            spacing: 12
            Avatar {
                size: 34
                Component.onCompleted: show(row.modelData.avatar)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.fillWidth: true
                    text: row.modelData.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.onSurface
                    font.pixelSize: 15 * Theme.textScale
                }
                Text {
                    Layout.fillWidth: true
                    text: "@" + row.modelData.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13 * Theme.textScale
                }
            }
        }
    }
}
