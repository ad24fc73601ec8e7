// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The divider between the list pane and the chat: a 7 px strip with the column-resize cursor.
// Its line thickens and takes the primary colour while hovered or dragged.
Item {
    id: handle
    objectName: "homeDivider"

    signal started()
    signal moved(real dx)
    signal ended()

    readonly property bool hovered: hover.hovered
    readonly property bool dragging: drag.active

    implicitWidth: 7

    Rectangle {
        objectName: "dividerLine"
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        width: handle.hovered || handle.dragging ? 3 : 1
        color: handle.hovered || handle.dragging ? Theme.primary : Theme.divider
        Behavior on width { NumberAnimation { duration: 120 } }
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.SplitHCursor
    }
    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        property real lastX: 0
        cursorShape: Qt.SplitHCursor
        onActiveChanged: {
            if (active) {
                // From the press, so the distance before the drag threshold counts too.
                lastX = centroid.scenePressPosition.x
                handle.started()
                handle.moved(centroid.scenePosition.x - lastX)
                lastX = centroid.scenePosition.x
            } else {
                handle.ended()
            }
        }
        onCentroidChanged: {
            if (!active)
                return
            const x = centroid.scenePosition.x
            const dx = x - lastX
            lastX = x
            if (dx !== 0)
                handle.moved(dx)
        }
    }
}
