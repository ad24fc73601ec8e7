// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The centred placeholder of an empty list or page: icon, title, optional subtitle and action.
// The action is the one child item given, e.g. EmptyState { Button { … } }.
Item {
    id: root

    property string icon
    property string title
    property string subtitle
    default property alias action: actionSlot.data

    readonly property real padding: 32

    implicitWidth: 320 + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        objectName: "emptyStateColumn"
        anchors.centerIn: parent
        // Its texts are centred, so the column may take the whole width; sizing it by its
        // wrapped texts would depend on itself.
        width: Math.max(0, root.width - 2 * root.padding)

        Icon {
            id: iconItem
            objectName: "emptyStateIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 56
            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 150 / 255)
        }
        Item { width: 1; height: 16 }
        Text {
            id: titleText
            objectName: "emptyStateTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.title
            color: Theme.onSurface
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.Medium
        }
        Item { width: 1; height: 8; visible: root.subtitle !== "" }
        Text {
            id: subtitleText
            objectName: "emptyStateSubtitle"
            visible: root.subtitle !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.subtitle
            color: Theme.onSurfaceVariant
            font.pixelSize: 14 * Theme.textScale
        }
        Item { width: 1; height: 20; visible: actionSlot.children.length > 0 }
        Item {
            id: actionSlot
            objectName: "emptyStateAction"
            visible: children.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
