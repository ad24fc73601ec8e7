// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A switch row that never moves by itself: `checked` is bound to the loaded value and a click
// only reports; the owner asks for the change and the reload moves the switch.
SwitchDelegate {
    id: row
    property string iconName
    property string title

    Layout.fillWidth: true
    checkable: false
    leftPadding: 16
    rightPadding: 16
    text: title
    contentItem: RowLayout {
        spacing: 24
        Icon {
            name: row.iconName
            color: Theme.onSurfaceVariant
        }
        Label {
            Layout.fillWidth: true
            Layout.rightMargin: row.indicator ? row.indicator.width + 8 : 0
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 15 * Theme.textScale
        }
    }
}
