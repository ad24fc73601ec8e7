// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The quoted message above a reply: who wrote it and one line of it, on a tinted box with the
// accent bar. A tap jumps to it when the bubble allows.
Item {
    id: quote

    property string name
    property string text
    property color accent
    property color textColor
    property bool tappable

    signal tapped()

    readonly property real naturalWidth: 3 + 8 + Math.max(nameText.implicitWidth, bodyText.implicitWidth) + 8

    implicitHeight: box.height + 2 + 4
    height: implicitHeight

    Rectangle {
        id: box
        y: 2
        width: parent.width
        height: column.height + 6
        radius: 5
        color: Qt.alpha(quote.accent, 28 / 255)
        clip: true

        Rectangle {
            width: 3
            height: parent.height
            color: quote.accent
        }
        Column {
            id: column
            x: 3 + 8
            y: 3
            width: parent.width - x - 8
            Text {
                id: nameText
                objectName: "quoteName"
                width: parent.width
                text: quote.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: quote.accent
                font.pixelSize: 13.5 * Theme.textScale
                font.weight: 600
            }
            Text {
                id: bodyText
                objectName: "quoteText"
                width: parent.width
                text: quote.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Qt.alpha(quote.textColor, 220 / 255)
                font.pixelSize: 14 * Theme.textScale
            }
        }
        TapHandler {
            enabled: quote.tappable
            onTapped: quote.tapped()
        }
        HoverHandler {
            enabled: quote.tappable
            cursorShape: Qt.PointingHandCursor
        }
    }
}
