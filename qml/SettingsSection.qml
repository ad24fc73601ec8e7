// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Varnel.Ui

// A group of rows on the surface colour: an optional title, the rows, an optional footer below.
ColumnLayout {
    id: section

    property string title
    property string footer
    default property alias rows: rowColumn.data

    Layout.fillWidth: true
    spacing: 0

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: block.implicitHeight
        color: Theme.surface

        ColumnLayout {
            id: block
            width: parent.width
            spacing: 0

            Text {
                objectName: "settingsSectionTitle"
                visible: section.title !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 14
                Layout.bottomMargin: 4
                text: section.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.primary
                font.pixelSize: 15 * Theme.textScale
                font.weight: Font.DemiBold
            }
            ColumnLayout {
                id: rowColumn
                Layout.fillWidth: true
                spacing: 0
            }
        }
    }
    Text {
        objectName: "settingsSectionFooter"
        visible: section.footer !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 8
        text: section.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: 13.5 * Theme.textScale
    }
    Item { implicitHeight: 10 }
}
