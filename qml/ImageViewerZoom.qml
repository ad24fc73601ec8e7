// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A picture file fitted into the view, zoomed by the wheel or a pinch (1 to maxZoom) and panned
// by dragging once zoomed; unzoomed it leaves drags to whatever holds it (a paged list). The file
// is decoded on a worker at the size shown, and once more, sharper, when the view zooms in.
Flickable {
    id: zoomView

    property string path
    property real maxZoom: 6
    property real zoom: 1
    readonly property alias status: picture.status
    readonly property alias pictureSize: picture.pictureSize

    contentWidth: width * zoom
    contentHeight: height * zoom
    interactive: zoom > 1
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // Zooms to z keeping the point (x, y) of the view where it is.
    function zoomTo(z, x, y) {
        const next = Math.max(1, Math.min(maxZoom, z))
        const unitX = (contentX + x) / zoom
        const unitY = (contentY + y) / zoom
        zoom = next
        contentX = Math.max(0, Math.min(contentWidth - width, unitX * next - x))
        contentY = Math.max(0, Math.min(contentHeight - height, unitY * next - y))
    }
    function reset() {
        zoom = 1
        contentX = 0
        contentY = 0
    }
    onPathChanged: reset()

    TiledPicture {
        id: picture
        objectName: "zoomPicture"
        width: zoomView.contentWidth
        height: zoomView.contentHeight
        path: zoomView.path
        // Twice the screen's longer side leaves zoomed pictures sharp without a full-size decode.
        maxSide: Math.min(4096, Math.ceil(Math.max(Screen.width, Screen.height, 1024) * Screen.devicePixelRatio * 2))
    }

    // The handlers stand in the content: their points are mapped back to the view.
    WheelHandler {
        id: wheel
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const at = zoomView.mapFromItem(wheel.parent, event.x, event.y)
            zoomView.zoomTo(zoomView.zoom * Math.pow(2, event.angleDelta.y / 480), at.x, at.y)
        }
    }
    PinchHandler {
        id: pinch
        target: null
        property real startZoom: 1
        onActiveChanged: if (active) startZoom = zoomView.zoom
        onActiveScaleChanged: {
            if (!active)
                return
            const at = zoomView.mapFromItem(pinch.parent, centroid.position.x, centroid.position.y)
            zoomView.zoomTo(startZoom * activeScale, at.x, at.y)
        }
    }
}
