// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A link of the shared-media section: the host's first letter in a circle, the link, and the
// text of its message on one line.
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
        color: Qt.alpha(Theme.primary, 40 / 255)
        Text {
            objectName: "sharedLinkInitial"
            anchors.centerIn: parent
            text: item.row ? item.row.initial : ""
            textFormat: Text.PlainText
            color: Theme.primary
            font.pixelSize: 17 * Theme.textScale
            font.weight: 600
        }
    }
    Column {
        anchors { left: circle.right; leftMargin: 16; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            objectName: "sharedLink"
            width: parent.width
            text: item.row ? item.row.link : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.primary
            font.pixelSize: 15 * Theme.textScale
        }
        Text {
            width: parent.width
            text: item.row ? item.row.subtitle : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurfaceVariant
            font.pixelSize: 13 * Theme.textScale
        }
    }
    TapHandler { onTapped: item.tapped() }
}
