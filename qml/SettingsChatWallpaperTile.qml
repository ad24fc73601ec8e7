// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// One wallpaper choice: a 66 × 84 box of its gradient (or the picture, when it exists), the
// selection border and the label under it.
Item {
    id: tile

    property var colors: []
    property string label
    property bool selected: false
    property string file
    property bool fileExists: false
    property string iconName
    signal tapped()

    implicitWidth: 66
    implicitHeight: 84 + 4 + caption.implicitHeight

    Item {
        id: box
        width: 66
        height: 84

        AppearanceSwatch {
            anchors.fill: parent
            radius: 10
            colors: tile.colors
        }
        RoundImage {
            id: picture
            objectName: "wallpaperTilePicture"
            anchors.fill: parent
            visible: tile.fileExists
            cornerRadius: 10
            path: tile.fileExists ? tile.file : ""
        }
        Icon {
            objectName: "wallpaperTileIcon"
            anchors.centerIn: parent
            visible: tile.iconName !== "" && !(tile.fileExists && picture.hasPicture)
            name: tile.iconName
            color: Theme.onSurfaceVariant
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: tile.selected ? 2.5 : 1
            border.color: tile.selected ? Theme.primary : Theme.divider
            Behavior on border.color { ColorAnimation { duration: 180 } }
        }
        TapHandler { onTapped: tile.tapped() }
    }
    Text {
        id: caption
        y: 84 + 4
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: tile.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurface
        font.pixelSize: 12 * Theme.textScale
    }
}
