// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// An action row of the people dialogs and pages: an icon and a label ("new_group", …).
ItemDelegate {
    id: row
    property string iconName
    property string label
    property color tint: Theme.onSurface
    height: 52
    leftPadding: 16
    contentItem: RowLayout {
        spacing: 20
        Icon {
            name: row.iconName
            size: 24
            color: row.tint
        }
        Label {
            Layout.fillWidth: true
            text: row.label
            color: row.tint
            elide: Text.ElideRight
            font.pixelSize: 15 * Theme.textScale
        }
    }
}
