// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A row of the drawer's menu: an icon and a label at 15 pt, medium weight.
ItemDelegate {
    id: entry
    property string iconName

    height: 48
    contentItem: Row {
        spacing: 24
        leftPadding: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: entry.iconName
            size: 24
            color: Theme.onSurfaceVariant
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 15 * Theme.textScale
            font.weight: Font.Medium
        }
    }
}
