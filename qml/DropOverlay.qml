// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// What covers the window while files are dragged over it. Takes no pointer input, so the drop
// reaches the drop area below.
Rectangle {
    id: overlay
    objectName: "dropOverlay"
    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 215 / 255)
    enabled: false

    DashBorder {
        objectName: "dropBorder"
        anchors.fill: parent
        anchors.margins: 24
        color: Theme.primary

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "upload"
                size: 64
                color: Theme.primary
            }
            Item { width: 1; height: 12 }
            Label {
                objectName: "dropTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("drop_files_here")
                color: Theme.primary
                font.pixelSize: 22 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 4 }
            Label {
                objectName: "dropHint"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.t("drop_files_hint")
                color: Theme.onSurfaceVariant
            }
        }
    }
}
