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
    readonly property real naturalWidth: Math.max(showsName ? nameText.implicitWidth : 0,
                                                  showsForward ? forwardText.implicitWidth : 0,
                                                  showsQuote ? quote.naturalWidth : 0)

    visible: hasLines

    Text {
        id: nameText
        objectName: "senderName"
        visible: header.showsName
        width: parent.width
        text: header.showsName ? header.row.sender.displayName : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: header.showsName ? Format.avatarColor(header.row.sender.id) : "transparent"
        font.pixelSize: 14 * Theme.textScale
        font.weight: 600
    }
    Text {
        id: forwardText
        objectName: "forwardedHeader"
        visible: header.showsForward
        width: parent.width
        text: Tr.t("forwarded_from", {name: header.row && header.row.forwardedName !== "" ? header.row.forwardedName : "…"})
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: header.row ? header.row.accentColor : "transparent"
        font.pixelSize: 13.5 * Theme.textScale
    }
    BubbleReplyQuote {
        id: quote
        objectName: "replyQuote"
        visible: header.showsQuote
        width: parent.width
        name: header.row ? header.row.replyName : ""
        text: header.quoteText
        accent: header.row ? header.row.accentColor : "transparent"
        textColor: header.row ? header.row.textColor : "transparent"
        tappable: header.row ? header.row.canTapReply : false
        onTapped: header.row.tapReply()
    }
}
