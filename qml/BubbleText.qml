// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A message text with its links and mentions, and the meta at the bottom right: on the last
// line when that line leaves room for it, else on a line of its own below. The text is turned
// into rich text in C++ from escaped pieces; link targets are token numbers, not URLs. A Text
// (not a TextEdit) takes presses only on links, so a tap elsewhere reaches the row.
Item {
    id: root

    property string text
    property color textColor
    property color linkColor
    property bool italic
    property real fontSize: 15.5
    // Where the text may go; the item is as wide as its content up to this.
    property real maxWidth: 200
    property var message
    property bool mine
    property color metaColor
    property color readColor

    signal mentionTapped(string username)

    readonly property string richText: MessageText.richText(text, linkColor)
    // The invisible box after the last line that keeps the place of the meta.
    readonly property real metaBoxWidth: meta.estimateWidth + 16
    readonly property real lastLineEnd: maxWidth > 0 ? MessageText.lastLineEnd(richText, label.font, label.width) : 0
    readonly property bool metaOnLastLine: lastLineEnd + metaBoxWidth <= maxWidth
    readonly property real naturalWidth: Math.min(maxWidth, Math.max(label.implicitWidth,
                                                  metaOnLastLine ? lastLineEnd + metaBoxWidth : metaBoxWidth))
    readonly property alias hoveredLink: label.hoveredLink

    implicitWidth: naturalWidth
    implicitHeight: label.height + (metaOnLastLine ? 0 : meta.height) + 2
    width: implicitWidth
    height: implicitHeight

    Text {
        id: label
        objectName: "messageText"
        width: Math.min(Math.ceil(implicitWidth), root.maxWidth)
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: root.textColor
        font.pixelSize: root.fontSize * Theme.textScale
        font.italic: root.italic
        text: root.richText
        onLinkActivated: function(link) {
            const token = MessageText.token(root.text, link)
            if (token.kind === "mention")
                root.mentionTapped(token.value)
            else if (token.kind === "link")
                MessageText.openUrl(token.value)
        }

        HoverHandler {
            cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    BubbleMeta {
        id: meta
        objectName: "textMeta"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        message: root.message
        mine: root.mine
        color: root.metaColor
        readColor: root.readColor
    }
}
