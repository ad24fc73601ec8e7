// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The bubble itself: its painted shape, tail and shadow, and inside it the header lines, the
// images, the other attachments, the text with its meta, the link preview and the reactions.
Item {
    id: body

    // The MessageBubble row this bubble belongs to; every field is read from there.
    property Item row
    // What the row leaves beside the selection circle and the avatar column.
    property real availableWidth: 480

    readonly property var message: row && row.message ? row.message : ({})
    readonly property bool deleted: message.deleted === true
    readonly property bool undecryptable: !deleted && message.decryptFailed === true
    // Deleted and undecryptable messages show neither attachments nor text.
    readonly property var attachments: deleted || message.decryptFailed === true || !message.attachments
                                       ? [] : message.attachments
    readonly property var images: attachments.filter(a => String(a.mime).startsWith("image/"))
    readonly property var others: attachments.filter(a => !String(a.mime).startsWith("image/"))
    readonly property bool hasImages: images.length > 0
    readonly property bool hasText: !deleted && message.decryptFailed !== true
                                    && typeof message.text === "string" && message.text.length > 0
    readonly property bool mediaOnly: hasImages && !hasText && others.length === 0
    readonly property bool hasReactions: !deleted && !!message.reactions && message.reactions.length > 0
    readonly property bool showsBody: !(mediaOnly && !hasReactions)
    readonly property string previewUrl: hasText && row && row.previews ? MessageText.firstUrl(message.text) : ""

    readonly property real limit: Math.max(0, Math.min(row ? row.maxBubbleWidth : 480, availableWidth))
    // Padding of the content column: left and right.
    readonly property real padLeft: hasImages ? 9 : 10
    readonly property real padRight: 9
    readonly property real innerLimit: limit - padLeft - padRight
    readonly property real naturalWidth: Math.max(header.hasLines ? header.naturalWidth + (hasImages ? 20 : 19) : 0,
                                                  main.naturalWidth + padLeft + padRight)
    readonly property var corners: BubbleFrame.corners(Theme.chat.radius, row ? row.drawnAsOwn : false,
                                                       row ? row.firstInRun : true, row ? row.lastInRun : true)

    width: hasImages ? Math.min(BubbleFrame.imageBubbleWidth(row ? row.maxBubbleWidth : 480), availableWidth)
                     : Math.min(Math.ceil(naturalWidth), limit)
    height: hasImages ? (showsBody ? main.y + main.height + 5 : imageColumn.y + imageColumn.height)
                      : main.y + main.height + 5

    BubbleShape {
        objectName: "bubbleShape"
        anchors.fill: parent
        anchors.leftMargin: -leftMargin
        anchors.rightMargin: -rightMargin
        anchors.topMargin: -topMargin
        anchors.bottomMargin: -bottomMargin
        color: body.row ? body.row.bubbleColor : "transparent"
        topLeft: body.corners.topLeft
        topRight: body.corners.topRight
        bottomRight: body.corners.bottomRight
        bottomLeft: body.corners.bottomLeft
        tail: body.row ? body.row.lastInRun : false
        outgoing: body.row ? body.row.drawnAsOwn : false
        shadow: !Theme.dark
    }

    BubbleHeader {
        id: header
        objectName: "bubbleHeader"
        row: body.row
        x: 10
        y: 6
        width: body.width - (body.hasImages ? 20 : 19)
    }

    Column {
        id: imageColumn
        objectName: "imageColumn"
        visible: body.hasImages
        y: header.hasLines ? header.y + header.height + 4 : 0
        width: body.width
        spacing: 2

        Repeater {
            model: body.images
            delegate: BubbleImage {
                required property var modelData
                required property int index
                readonly property bool first: index === 0
                readonly property bool last: index === body.images.length - 1
                width: imageColumn.width
                attachment: modelData
                files: body.row ? body.row.files : null
                // Square under a header; the bubble's top corners otherwise, and its bottom
                // corners too when the images are all there is.
                topLeft: first && !header.hasLines ? body.corners.topLeft : 0
                topRight: first && !header.hasLines ? body.corners.topRight : 0
                bottomLeft: last && body.mediaOnly && !body.hasReactions ? body.corners.bottomLeft : 0
                bottomRight: last && body.mediaOnly && !body.hasReactions ? body.corners.bottomRight : 0
                onTapped: body.row.openAttachment(modelData)

                BubbleMetaChip {
                    visible: parent.last && body.mediaOnly
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    message: body.message
                    mine: body.row ? body.row.drawnAsOwn : false
                }
            }
        }
    }

    Column {
        id: main
        objectName: "bubbleMain"
        visible: body.showsBody
        x: body.padLeft
        y: body.hasImages ? imageColumn.y + imageColumn.height + 4
                          : header.hasLines ? header.y + header.height + 2 : 6
        width: body.width - body.padLeft - body.padRight

        readonly property real naturalWidth: {
            let widest = 0
            if (body.deleted || body.undecryptable)
                widest = Math.max(widest, unreadableLine.item ? unreadableLine.item.naturalWidth : 0)
            for (let i = 0; i < tiles.count; ++i) {
                const tile = tiles.itemAt(i)
                if (tile)
                    widest = Math.max(widest, tile.naturalWidth)
            }
            if (body.hasText)
                widest = Math.max(widest, text.item ? text.item.naturalWidth : 0)
            if (lonelyMeta.visible)
                widest = Math.max(widest, lonelyMeta.width)
            widest = Math.max(widest, preview.item ? preview.item.naturalWidth : 0,
                              reactions.item ? reactions.item.naturalWidth : 0)
            return widest
        }

        // The parts most messages lack are made only for those that have them: every item a row
        // makes costs while the list builds rows during a flick, and its garbage more later.
        Loader {
            id: unreadableLine
            active: body.deleted || body.undecryptable
            visible: active
            sourceComponent: Row {
            objectName: "unreadableLine"
            readonly property real naturalWidth: (lockIcon.visible ? lockIcon.width + 4 : 0)
                                                 + unreadableText.naturalWidth
            spacing: 4
            Icon {
                id: lockIcon
                visible: body.undecryptable
                anchors.verticalCenter: parent.verticalCenter
                name: "lock_reset"
                size: 16
                color: Theme.error
            }
            BubbleText {
                id: unreadableText
                objectName: body.deleted ? "deletedText" : "decryptFailedText"
                maxWidth: Math.max(0, body.innerLimit - (lockIcon.visible ? lockIcon.width + 4 : 0))
                text: body.deleted ? Tr.t("message_deleted") : Tr.t("decrypt_failed")
                italic: true
                fontSize: 15
                textColor: body.deleted ? (body.row ? body.row.metaColor : "black") : Theme.error
                linkColor: textColor
                message: body.message
                mine: body.row ? body.row.drawnAsOwn : false
                metaColor: body.row ? body.row.metaColor : "black"
                readColor: Theme.chat.readTick
            }
            }
        }

        Repeater {
            id: tiles
            model: body.others
            // Voice and round notes are told by their names alone, before the MIME type;
            // other audio and video play here; every other file is a tile that opens it.
            delegate: Loader {
                id: slot
                required property var modelData
                readonly property string mime: String(modelData.mime)
                readonly property string note: NoteKinds.kindOf(String(modelData.name))
                readonly property real naturalWidth: item ? item.naturalWidth : 0
                // The video tile and the round note keep their own widths; everything else
                // takes the column's.
                width: note === "round" ? Math.min(220, main.width)
                     : note === "" && mime.startsWith("video/") ? Math.min(280, main.width) : main.width
                sourceComponent: note === "voice" ? voiceNote : note === "round" ? roundNote
                               : mime.startsWith("audio/") ? audioTile
                               : mime.startsWith("video/") ? videoTile : fileTile

                Component {
                    id: voiceNote
                    VoiceAttachment {
                        attachment: slot.modelData
                        files: body.row ? body.row.files : null
                        accent: body.row ? body.row.accentColor : "black"
                        secondary: body.row ? body.row.metaColor : "black"
                    }
                }
                Component {
                    id: roundNote
                    RoundVideoNote {
                        attachment: slot.modelData
                        files: body.row ? body.row.files : null
                        accent: body.row ? body.row.accentColor : "black"
                        size: 220
                    }
                }

                Component {
                    id: fileTile
                    BubbleFileTile {
                        attachment: slot.modelData
                        files: body.row ? body.row.files : null
                        accent: body.row ? body.row.accentColor : "black"
                        titleColor: body.row ? body.row.textColor : "black"
                        metaColor: body.row ? body.row.metaColor : "black"
                        onTapped: body.row.openAttachment(slot.modelData)
                    }
                }
                Component {
                    id: audioTile
                    BubbleAudio {
                        attachment: slot.modelData
                        files: body.row ? body.row.files : null
                        accent: body.row ? body.row.accentColor : "black"
                        titleColor: body.row ? body.row.textColor : "black"
                        metaColor: body.row ? body.row.metaColor : "black"
                    }
                }
                Component {
                    id: videoTile
                    BubbleVideo {
                        attachment: slot.modelData
                        files: body.row ? body.row.files : null
                        onTapped: body.row.openAttachment(slot.modelData)
                    }
                }
            }
        }

        Loader {
            id: text
            active: body.hasText
            visible: active
            sourceComponent: BubbleText {
            objectName: "bubbleText"
            maxWidth: Math.max(0, body.hasImages ? main.width : body.innerLimit)
            text: body.hasText ? body.message.text : ""
            textColor: body.row ? body.row.textColor : "black"
            linkColor: body.row ? body.row.linkColor : "blue"
            message: body.message
            mine: body.row ? body.row.drawnAsOwn : false
            metaColor: body.row ? body.row.metaColor : "black"
            readColor: Theme.chat.readTick
            onMentionTapped: function(username) { body.row.mentionTapped(username) }
            }
        }

        Loader {
            id: preview
            active: body.previewUrl !== ""
            visible: active && item.shown
            sourceComponent: BubbleLinkPreview {
            objectName: "linkPreview"
            visible: shown
            width: main.width
            url: body.previewUrl
            previews: body.row ? body.row.previews : null
            accent: body.row ? body.row.accentColor : "black"
            textColor: body.row ? body.row.textColor : "black"
            }
        }

        // A message of files without text: the meta under them, on the right.
        Item {
            visible: !body.hasText && body.others.length > 0
            width: main.width
            height: lonelyMeta.height
            BubbleMeta {
                id: lonelyMeta
                objectName: "filesMeta"
                visible: parent.visible
                anchors.right: parent.right
                message: body.message
                mine: body.row ? body.row.drawnAsOwn : false
                color: body.row ? body.row.metaColor : "black"
                readColor: Theme.chat.readTick
            }
        }

        Loader {
            id: reactions
            active: body.hasReactions
            visible: active
            sourceComponent: BubbleReactions {
            objectName: "bubbleReactions"
            width: main.width
            message: body.message
            meId: body.row ? body.row.meId : ""
            mine: body.row ? body.row.drawnAsOwn : false
            onReacted: function(emoji) { body.row.reacted(emoji) }
            }
        }
    }
}
