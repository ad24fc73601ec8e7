// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The dialog form of a secondary page: its own page stack over a dark barrier.
Popup {
    id: dialog
    objectName: "adaptiveDialog"
    property real pageWidth: 440
    property Component page
    property var pageProperties: ({})
    property Item parentStack
    property var closedCallback

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    anchors.centerIn: Overlay.overlay
    width: Math.min(pageWidth, (Overlay.overlay ? Overlay.overlay.width : pageWidth) - 2 * AdaptiveMetrics.horizontalMargin)
    height: AdaptiveMetrics.dialogHeight(Overlay.overlay ? Overlay.overlay.height : 600)

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    background: Rectangle {
        radius: AdaptiveMetrics.radius
        color: Theme.surface
    }

    contentItem: Item {
        clip: true
        PageStack {
            id: inner
            objectName: "adaptiveStack"
            anchors.fill: parent
            inDialog: true
            dialog: dialog
        }
    }

    Component.onCompleted: inner.push(page, pageProperties)
    onClosed: {
        if (typeof closedCallback === "function")
            closedCallback()
    }
}
