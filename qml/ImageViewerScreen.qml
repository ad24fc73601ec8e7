// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// One picture file full screen on black, zoomable up to six times, with its name and a save
// button. Pushed as a page; Escape or back closes it.
Rectangle {
    id: screen
    objectName: "imageViewer"

    required property string path
    property string name
    // Run by the save button; the opener decides where the copy goes.
    property var saveAction: null

    color: "black"
    focus: true

    function close() {
        Navigator.close(screen)
    }

    Keys.onEscapePressed: close()
    Component.onCompleted: forceActiveFocus()
    StackView.onActivated: forceActiveFocus()

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        color: "black"
        z: 1

        ToolButton {
            id: back
            objectName: "imageViewerBack"
            anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
            icon.source: "image://icon/arrow_back/white"
            icon.color: "white"
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("back")
            onClicked: screen.close()
        }
        Label {
            objectName: "imageViewerTitle"
            anchors { left: back.right; leftMargin: 12; right: save.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: screen.name
            textFormat: Text.PlainText
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 18 * Theme.textScale
            font.weight: 500
        }
        ToolButton {
            id: save
            objectName: "imageViewerSave"
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            icon.source: "image://icon/download/white"
            icon.color: "white"
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("save_as")
            onClicked: {
                if (typeof screen.saveAction === "function")
                    screen.saveAction()
            }
        }
    }

    ImageViewerZoom {
        id: zoom
        objectName: "imageViewerZoom"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        path: screen.path
        maxZoom: 6
    }
    BusyIndicator {
        anchors.centerIn: zoom
        visible: zoom.status === Image.Loading
        running: visible
    }
    property alias zoomView: zoom
}
