// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A row of the chat information panel: an icon, a title and an optional subtitle.
ItemDelegate {
    id: row
    property string iconName
    property string title
    property string subtitle
    property color tint: Theme.onSurface

    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16
    contentItem: RowLayout {
        spacing: 24
        Icon {
            name: row.iconName
            color: row.tint === Theme.onSurface ? Theme.onSurfaceVariant : row.tint
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.tint
                font.pixelSize: 15 * Theme.textScale
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
