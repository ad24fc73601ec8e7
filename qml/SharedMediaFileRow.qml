// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A file or an audio file of the shared-media section: a round icon, the name, size and time.
Item {
    id: item
    property var row
    signal tapped()

    height: 64

    Rectangle {
        id: circle
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: Theme.primary
        Icon {
            anchors.centerIn: parent
            name: item.row && item.row.audio ? "music_note" : "document"
            size: 22
            color: "white"
        }
    }
    Column {
        anchors { left: circle.right; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            objectName: "sharedFileName"
            width: parent.width
            text: item.row ? item.row.name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            font.pixelSize: 15 * Theme.textScale
        }
        Text {
            objectName: "sharedFileMeta"
            width: parent.width
            text: item.row ? item.row.meta : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurfaceVariant
            font.pixelSize: 13 * Theme.textScale
        }
    }
    TapHandler { onTapped: item.tapped() }
}
