// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A way into the program on the welcome screen: icon, title over description, and a chevron.
// The whole card reacts to a click, to Space and to Enter.
AbstractButton {
    id: card
    property string iconName
    property string title
    property string description

    focusPolicy: Qt.StrongFocus
    padding: 16
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    Accessible.name: title

    background: Rectangle {
        radius: 18
        color: card.down ? Theme.surfaceContainerHighest : Theme.surface
        border.width: card.visualFocus ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        spacing: 16

        Icon {
            name: card.iconName
            size: 32
            color: Theme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: card.title
                color: Theme.onSurface
                font.pixelSize: 17 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: card.description
                color: Theme.onSurfaceVariant
                font.pixelSize: 14 * Theme.textScale
            }
        }
        Icon {
            name: "chevron_right"
            size: 24
            color: Theme.onSurfaceVariant
        }
    }
}
