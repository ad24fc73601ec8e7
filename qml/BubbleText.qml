// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A message text with its links and mentions, and the meta at the bottom right: on the last
// line when that line leaves room for it, else on a line of its own below. The text is turned
// into rich text in C++ from escaped pieces; link targets are token numbers, not URLs.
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

    // The invisible box after the last line that keeps the place of the meta.
    readonly property real metaBoxWidth: meta.estimateWidth + 16
    // Right end of the last line, read again whenever the layout changes.
    readonly property real lastLineEnd: {
        edit.contentWidth
        edit.contentHeight
        edit.width
        return edit.length > 0 ? edit.positionToRectangle(edit.length).x : 0
    }
    readonly property bool metaOnLastLine: lastLineEnd + metaBoxWidth <= maxWidth
    readonly property real naturalWidth: Math.min(maxWidth, Math.max(edit.implicitWidth,
                                                  metaOnLastLine ? lastLineEnd + metaBoxWidth : metaBoxWidth))
    readonly property alias hoveredLink: edit.hoveredLink

    implicitWidth: naturalWidth
    implicitHeight: edit.height + (metaOnLastLine ? 0 : meta.height) + 2
    width: implicitWidth
    height: implicitHeight

    TextEdit {
        id: edit
        objectName: "messageText"
        width: Math.min(implicitWidth, root.maxWidth)
        readOnly: true
        selectByMouse: false
        activeFocusOnPress: false
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        color: root.textColor
        font.pixelSize: root.fontSize * Theme.textScale
        font.italic: root.italic
        text: MessageText.richText(root.text, root.linkColor)
        onLinkActivated: function(link) {
            const token = MessageText.token(root.text, link)
            if (token.kind === "mention")
                root.mentionTapped(token.value)
            else if (token.kind === "link")
                MessageText.openUrl(token.value)
        }

        HoverHandler {
            cursorShape: edit.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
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
