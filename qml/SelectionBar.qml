// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// In place of the chat header while messages are selected: close, the count, and what can be
// done to the selection. Esc ends the selection and Delete asks to delete it while the focus is
// in the bar.
FocusScope {
    id: bar
    objectName: "selectionBar"

    required property MessageSelection selection
    required property MessageActions actions
    property bool standalone: true

    readonly property color iconColor: standalone ? "white" : Theme.onSurfaceVariant
    readonly property color titleColor: standalone ? "white" : Theme.onSurface

    implicitHeight: 56
    z: 2

    // Hands the keyboard back when the selection ends with the focus still here.
    signal focusReleased()
    property bool holdsFocus: false

    // Takes the focus when it shows, so that its keys and the copy shortcut reach the selection
    // rather than the composer's field, which would take Ctrl+C for its own text.
    onVisibleChanged: {
        if (visible) {
            forceActiveFocus()
            holdsFocus = true
        } else if (holdsFocus) {
            holdsFocus = false
            focusReleased()
        }
    }
    onActiveFocusChanged: if (!activeFocus && visible) holdsFocus = false

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            bar.selection.clear()
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            bar.actions.confirmDeleteSelected()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: bar.standalone ? Theme.chat.bar : Theme.surface
    }
    // The raised look of the page's bar.
    Rectangle {
        visible: bar.standalone
        anchors { left: parent.left; right: parent.right; top: parent.bottom }
        height: 2
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.18) }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToolButton {
            objectName: "selectionClose"
            focusPolicy: Qt.NoFocus
            icon.source: "image://icon/close/" + bar.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("cancel")
            onClicked: bar.selection.clear()
        }
        Label {
            objectName: "selectionTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            text: Tr.t("selected_n", { n: bar.selection.count })
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: bar.titleColor
            font.pixelSize: 18 * Theme.textScale
            font.weight: Font.DemiBold
        }
        ToolButton {
            objectName: "selectionCopy"
            visible: bar.selection.hasText
            focusPolicy: Qt.NoFocus
            icon.source: "image://icon/content_copy/" + bar.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("copy")
            onClicked: bar.selection.copy()
        }
        ToolButton {
            objectName: "selectionForward"
            focusPolicy: Qt.NoFocus
            icon.source: "image://icon/forward/" + bar.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("forward")
            onClicked: bar.actions.forwardSelected()
        }
        ToolButton {
            objectName: "selectionDelete"
            focusPolicy: Qt.NoFocus
            icon.source: "image://icon/delete/" + bar.iconColor
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("delete")
            onClicked: bar.actions.confirmDeleteSelected()
        }
    }
}
