// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// One release's notes: the version and date, then one bullet line per item.
ColumnLayout {
    id: block
    objectName: "changelogBlock"
    property var entry: ({})
    spacing: 4

    Label {
        Layout.fillWidth: true
        text: (block.entry.v || "") + "  ·  " + (block.entry.date || "")
        textFormat: Text.PlainText
        font.weight: Font.DemiBold
        font.pixelSize: 15 * Theme.textScale
    }
    Repeater {
        model: block.entry.items || []
        Label {
            required property string modelData
            Layout.fillWidth: true
            text: "•  " + modelData
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
        }
    }
    Item { Layout.preferredHeight: 8 }
}
