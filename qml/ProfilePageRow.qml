// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A row of the profile list: the value (outside text, plain) over what it is.
ItemDelegate {
    id: row
    property string title
    property string subtitle
    property color titleColor: Theme.onSurface
    leftPadding: 16
    rightPadding: 16
    contentItem: ColumnLayout {
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: row.titleColor
            font.pixelSize: 15 * Theme.textScale
        }
        Label {
            Layout.fillWidth: true
            text: row.subtitle
            color: Theme.onSurfaceVariant
            font.pixelSize: 13 * Theme.textScale
        }
    }
}
