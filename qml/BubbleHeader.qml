// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The lines above a message's body: the sender's name in a group, the forwarded-from line and
// the reply quote, each only when it applies.
Column {
    id: header

    property Item row

    readonly property var message: row && row.message ? row.message : ({})
    readonly property bool deleted: message.deleted === true
    readonly property bool showsName: row !== null && row.showName && !!row.sender && !row.drawnAsOwn
    readonly property bool showsForward: !deleted && typeof message.forwardedFromId === "string"
    readonly property bool showsQuote: !deleted && typeof message.replyToId === "string"
    readonly property bool hasLines: showsName || showsForward || showsQuote
    readonly property string quoteText: !row || !row.replyTo ? "…"
                                      : row.replyTo.deleted ? Tr.t("message_deleted")
                                      : row.replyTo.preview
    // Measured apart from the lines, whose width follows the bubble's.
    readonly property real naturalWidth: Math.ceil(Math.max(name.item ? name.item.advance : 0,
                                                            forward.item ? forward.item.advance : 0,
                                                            quote.item ? quote.item.naturalWidth : 0))

    visible: hasLines

    // Each line is made only for a message that has it: most have none, and every item a row
    // makes costs while the list builds rows during a flick.
    Loader {
        id: name
        active: header.showsName
        visible: active
        width: parent.width
        sourceComponent: Text {
            id: nameLine
            objectName: "senderName"
            readonly property real advance: nameMetrics.advanceWidth
            text: header.row.sender.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Format.avatarColor(header.row.sender.id)
            font.pixelSize: 14 * Theme.textScale
            font.weight: 600
            TextMetrics {
                id: nameMetrics
                font: nameLine.font
                text: nameLine.text
            }
        }
    }
    Loader {
        id: forward
        active: header.showsForward
        visible: active
        width: parent.width
        sourceComponent: Text {
            id: forwardLine
            objectName: "forwardedHeader"
            readonly property real advance: forwardMetrics.advanceWidth
            text: Tr.t("forwarded_from", {name: header.row && header.row.forwardedName !== "" ? header.row.forwardedName : "…"})
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: header.row ? header.row.accentColor : "transparent"
            font.pixelSize: 13.5 * Theme.textScale
            TextMetrics {
                id: forwardMetrics
                font: forwardLine.font
                text: forwardLine.text
            }
        }
    }
    Loader {
        id: quote
        active: header.showsQuote
        visible: active
        width: parent.width
        sourceComponent: BubbleReplyQuote {
            objectName: "replyQuote"
            name: header.row ? header.row.replyName : ""
            text: header.quoteText
            accent: header.row ? header.row.accentColor : "transparent"
            textColor: header.row ? header.row.textColor : "transparent"
            tappable: header.row ? header.row.canTapReply : false
            onTapped: header.row.tapReply()
        }
    }
}
