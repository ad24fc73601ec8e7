// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A pill of white text on the palette's service colour, for day separators and notices.
Item {
    id: chip
    property string text
    property bool small: false
    signal clicked()

    implicitWidth: pill.width
    implicitHeight: pill.height + (small ? 0 : 16)

    Rectangle {
        id: pill
        objectName: "serviceChipPill"
        anchors.centerIn: parent
        width: label.implicitWidth + 20
        height: label.implicitHeight + 8
        radius: 14
        color: Theme.chat.serviceBg

        Text {
            id: label
            anchors.centerIn: parent
            text: chip.text
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: (chip.small ? 12.5 : 14) * Theme.textScale
            font.weight: 500
        }
    }
}
