// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Stand-in until the theme's empty state lands: icon, title, subtitle and an optional action.
ColumnLayout {
    id: empty
    property string icon
    property string title
    property string subtitle
    default property alias action: actionSlot.data

    spacing: 0

    Icon {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 32
        name: empty.icon
        size: 56
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 150 / 255)
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: empty.title
        color: Theme.onSurface
        font.pixelSize: 16 * Theme.textScale
        font.weight: Font.DemiBold
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: empty.subtitle !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: empty.subtitle
        color: Theme.onSurfaceVariant
        font.pixelSize: 14 * Theme.textScale
    }
    Item {
        id: actionSlot
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 20
        Layout.bottomMargin: 32
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
