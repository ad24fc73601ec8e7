// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A sample message of the chat settings preview: its text, then the time (and for an outgoing
// one the read ticks) beside a short text or under a long one, at the right. The corners stay
// at 14 whatever the bubble radius setting says.
Item {
    id: sample

    property string text
    property string time
    property bool outgoing: false
    readonly property var palette: Theme.chat
    readonly property real maxWidth: Math.min(280, width)
    readonly property real innerWidth: maxWidth - 20
    readonly property real metaWidth: timeLabel.implicitWidth + (outgoing ? 3 + 16 : 0)
    // The time fits on the text's line when both do, with 8 between them.
    readonly property bool metaBeside: body.implicitWidth + 8 + metaWidth <= innerWidth
    readonly property real contentWidth: metaBeside ? body.implicitWidth + 8 + metaWidth
                                                    : Math.max(Math.min(body.implicitWidth, innerWidth), metaWidth)

    implicitHeight: bubble.height + 6

    Rectangle {
        id: bubble
        objectName: sample.outgoing ? "previewBubbleOut" : "previewBubbleIn"
        x: sample.outgoing ? sample.width - 12 - width : 12
        y: 3
        width: sample.contentWidth + 20
        height: content.height + 12
        radius: 14
        color: sample.outgoing ? sample.palette.bubbleOut : sample.palette.bubbleIn

        Item {
            id: content
            x: 10
            y: 6
            width: sample.contentWidth
            height: sample.metaBeside ? Math.max(body.height, meta.height) : body.height + meta.height

            Text {
                id: body
                width: sample.metaBeside ? implicitWidth : Math.min(implicitWidth, sample.innerWidth)
                text: sample.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: sample.outgoing ? sample.palette.textOut : sample.palette.textIn
                font.pixelSize: 15.5 * Theme.textScale
            }
            Row {
                id: meta
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 3
                Text {
                    id: timeLabel
                    text: sample.time
                    textFormat: Text.PlainText
                    color: sample.outgoing ? sample.palette.metaOut : sample.palette.metaIn
                    font.pixelSize: 12 * Theme.textScale
                }
                Icon {
                    visible: sample.outgoing
                    anchors.verticalCenter: timeLabel.verticalCenter
                    name: "done_all"
                    size: 16
                    color: sample.palette.readTick
                }
            }
        }
    }
}
