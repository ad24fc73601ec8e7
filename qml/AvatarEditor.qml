// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The avatar editor, full screen on black: the picture behind a round mask, moved by drag, pinch,
// wheel, double click and the zoom slider. Enter or the check button saves, Esc or close cancels.
// It answers its request with the written file's path, or nothing.
Popup {
    id: popup
    objectName: "avatarEditor"

    property int requestId
    property var request: ({})
    readonly property AvatarEditorState editor: request.editor || null

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    enter: null
    exit: null
    background: Rectangle { color: "black" }

    function cancel() {
        if (editor)
            editor.cancel()
    }
    function save() {
        if (editor)
            editor.save()
    }

    onOpened: keys.forceActiveFocus()
    onClosed: destroy()
    Connections {
        target: popup.editor
        function onFinished(path) { DialogHost.respond(popup.requestId, path.length > 0 ? path : null) }
    }
    Connections {
        target: DialogHost
        function onRequestClosed(id) {
            if (id === popup.requestId && popup.visible)
                popup.close()
        }
    }

    contentItem: Item {
        id: keys
        focus: true
        Keys.onEscapePressed: popup.cancel()
        Keys.onReturnPressed: popup.save()
        Keys.onEnterPressed: popup.save()

        Rectangle {
            id: bar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 56
            color: "black"

            ToolButton {
                id: close
                objectName: "avatarEditorClose"
                anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
                icon.source: "image://icon/close/white"
                icon.color: "white"
                focusPolicy: Qt.NoFocus
                onClicked: popup.cancel()
            }
            Label {
                objectName: "avatarEditorTitle"
                anchors { left: close.right; leftMargin: 12; right: done.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                text: Tr.t("edit_photo")
                textFormat: Text.PlainText
                color: "white"
                elide: Text.ElideRight
                font.pixelSize: 18 * Theme.textScale
                font.weight: 500
            }
            ToolButton {
                id: done
                objectName: "avatarEditorDone"
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                icon.source: "image://icon/check/white"
                icon.color: "white"
                focusPolicy: Qt.NoFocus
                enabled: popup.editor !== null && !popup.editor.saving
                ToolTip.visible: hovered
                ToolTip.text: Tr.t("done")
                onClicked: popup.save()
            }
        }

        Item {
            id: room
            objectName: "avatarEditorRoom"
            anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: zoomRow.top }
            onWidthChanged: layOut()
            onHeightChanged: layOut()
            Component.onCompleted: layOut()
            function layOut() {
                if (popup.editor && width > 0 && height > 0)
                    popup.editor.setAvailable(width, height)
            }

            Item {
                id: cropArea
                objectName: "avatarCropArea"
                anchors.centerIn: parent
                width: popup.editor ? popup.editor.side : 0
                height: width
                clip: true

                AvatarEditorPicture {
                    objectName: "avatarEditorPicture"
                    anchors.fill: parent
                    editor: popup.editor
                }
                AvatarEditorMask {
                    objectName: "avatarEditorMask"
                    anchors.fill: parent
                }
                MouseArea {
                    objectName: "avatarEditorInput"
                    anchors.fill: parent
                    onPressed: (mouse) => popup.editor.gestureStart(mouse.x, mouse.y)
                    onPositionChanged: (mouse) => {
                        if (pressed)
                            popup.editor.gestureUpdate(mouse.x, mouse.y, 1)
                    }
                    onDoubleClicked: popup.editor.doubleTap()
                    onWheel: (wheel) => popup.editor.wheel(wheel.x, wheel.y, wheel.angleDelta.y)
                }
                PinchHandler {
                    target: null
                    onActiveChanged: {
                        if (active)
                            popup.editor.gestureStart(centroid.position.x, centroid.position.y)
                    }
                    onActiveScaleChanged: {
                        if (active)
                            popup.editor.gestureUpdate(centroid.position.x, centroid.position.y, activeScale)
                    }
                }
            }
        }

        RowLayout {
            id: zoomRow
            anchors { left: parent.left; right: parent.right; bottom: hint.top; leftMargin: 24; rightMargin: 24; bottomMargin: 8 }
            spacing: 8
            Icon { name: "image"; size: 18; color: Qt.rgba(1, 1, 1, 0.7) }
            Slider {
                objectName: "avatarEditorSlider"
                Layout.fillWidth: true
                from: 0
                to: 1
                enabled: popup.editor !== null && popup.editor.sliderEnabled
                value: popup.editor ? popup.editor.sliderValue : 0
                focusPolicy: Qt.NoFocus
                onMoved: popup.editor.setSlider(value)
            }
            Icon { name: "image"; size: 26; color: Qt.rgba(1, 1, 1, 0.7) }
        }

        Label {
            id: hint
            objectName: "avatarEditorHint"
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 16 }
            width: Math.min(implicitWidth, parent.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Tr.t("edit_photo_hint")
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 13 * Theme.textScale
        }
    }
}
