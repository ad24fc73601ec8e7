// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The pictures and videos of a chat: three square cells a row, 2 px apart. Pictures are decoded
// on a worker at 240 px wide and kept by the image cache; a video cell shows a play mark.
GridView {
    id: view
    objectName: "sharedGrid"

    property SharedMediaGrid grid
    signal opened(var attachment)

    readonly property real side: Math.floor((width - 4 + 2) / 3)

    leftMargin: 2
    rightMargin: 2
    cellWidth: side
    cellHeight: side
    model: grid
    reuseItems: true
    cacheBuffer: Math.max(0, side * 2)

    delegate: Item {
        id: cell
        required property int index
        required property bool isVideo
        required property url source
        width: view.side
        height: view.side

        Component.onCompleted: view.grid.want(index)
        GridView.onReused: view.grid.want(index)

        Rectangle {
            width: parent.width - 2
            height: parent.height - 2
            color: Theme.surfaceContainerHighest
            Image {
                objectName: "sharedThumbnail"
                anchors.fill: parent
                visible: status === Image.Ready
                source: cell.source
                asynchronous: true
                sourceSize.width: 240
                // The crop is the texture's own source rectangle: no clip, which would put
                // every cell in a batch of its own.
                fillMode: Image.PreserveAspectCrop
            }
            Icon {
                objectName: "sharedVideoMark"
                visible: cell.isVideo
                anchors.centerIn: parent
                name: "play_arrow"
                size: 36
                color: "white"
                opacity: 0.7
            }
            TapHandler { onTapped: view.opened(view.grid.attachmentAt(cell.index)) }
        }
    }
}
