// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The app bar of a secondary page: surface-coloured with a close button inside an adaptive
// dialog, the theme's bar elsewhere; a back button when its stack can go back.
ToolBar {
    id: bar
    property string title
    default property alias actions: actionRow.data
    // Where the bar stands is known once it is placed.
    property bool inDialog: false
    property var stack: null
    // Closes this page: inside a dialog the whole dialog.
    function closePage() { Navigator.close(bar) }
    // Closes every page and dialog above the phase screen's first page.
    function closeToHome() { Navigator.closeToHome(bar) }

    Component.onCompleted: {
        inDialog = Navigator.inDialog(bar)
        stack = Navigator.stackOf(bar)
    }

    padding: 0
    implicitHeight: 56
    background: Rectangle {
        color: bar.inDialog ? Theme.surface : Theme.bar
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToolButton {
            objectName: "appBarBack"
            visible: bar.stack !== null && bar.stack.depth > 1
            icon.source: "image://icon/arrow_back/" + (bar.inDialog ? Theme.onSurfaceVariant : Theme.onBar)
            onClicked: bar.stack.pop()
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: bar.title
            color: bar.inDialog ? Theme.onSurface : Theme.onBar
            font.pixelSize: (bar.inDialog ? 17 : 19) * Theme.textScale
            font.weight: Font.DemiBold
        }
        RowLayout {
            id: actionRow
            spacing: 0
        }
        ToolButton {
            objectName: "appBarClose"
            visible: bar.inDialog
            icon.source: "image://icon/close/" + Theme.onSurfaceVariant
            onClicked: bar.closePage()
        }
        Item {
            visible: bar.inDialog
            implicitWidth: 4
        }
    }
}
