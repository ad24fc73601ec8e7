// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// One row of the message list: the day chip on the first message of a day, then the bubble with
// every field the list computes for it. It tells the state while it is built, so that jumps know
// which rows they can reach.
Column {
    id: row
    objectName: "messageRow"

    required property ChatViewState chat
    required property AttachmentFiles files
    required property LinkPreviews previews
    required property real maxBubbleWidth
    required property int index
    required property var message
    required property string messageId
    required property bool isMine
    required property bool showName
    required property var sender
    required property var replyTo
    required property string replyName
    required property string forwardedName
    required property bool firstInRun
    required property bool lastInRun
    required property bool newDay
    required property string dayLabel
    required property date createdAt
    required property bool highlighted
    required property bool isDeleted
    required property bool canTapReply

    signal openAttachment(var attachment)

    // The selection and the message actions the chat view gives the list.
    readonly property var messageArea: ListView.view ? ListView.view.parent : null
    readonly property MessageSelection selection: messageArea ? messageArea.selection : null
    readonly property MessageActions actions: messageArea ? messageArea.actions : null

    // The id this delegate reported, for its goodbye.
    property string builtId
    Component.onCompleted: {
        builtId = messageId
        chat.rowBuilt(builtId, true)
    }
    Component.onDestruction: if (chat) chat.rowBuilt(builtId, false)

    width: ListView.view ? ListView.view.width : implicitWidth

    // Made only on the first message of a day: most rows have none, and every item a row
    // makes costs while the list builds rows during a flick.
    Loader {
        active: row.newDay
        anchors.horizontalCenter: parent.horizontalCenter
        sourceComponent: DateChip {
            text: row.dayLabel
            onClicked: row.chat.pickDate(row.createdAt)
        }
    }
    MessageBubble {
        objectName: "bubble_" + row.messageId
        width: row.width
        message: row.message
        isMine: row.isMine
        showName: row.showName
        sender: row.sender
        replyTo: row.replyTo
        replyName: row.replyName
        forwardedName: row.forwardedName
        meId: row.chat.meId
        firstInRun: row.firstInRun
        lastInRun: row.lastInRun
        isGroup: row.chat.isGroup
        highlighted: row.highlighted
        savedFlat: row.chat.savedFlat
        selecting: row.selection ? row.selection.selecting : false
        selected: row.selection ? row.selection.selectedIds.indexOf(row.messageId) >= 0 : false
        canLongPress: !row.isDeleted
        canSwipeReply: !row.isDeleted
        canTapReply: row.canTapReply
        files: row.files
        previews: row.chat.previewsOn ? row.previews : null
        maxBubbleWidth: row.maxBubbleWidth
        onTapReply: row.chat.jumpTo(row.message.replyToId)
        onOpenAttachment: attachment => row.openAttachment(attachment)
        onToggled: if (row.selection) row.selection.toggle(row.messageId)
        onLongPressed: if (row.selection) row.selection.toggle(row.messageId)
        onMenuRequested: (globalPosition, longPress) => {
            if (row.actions)
                row.actions.openMenu(row.messageId, globalPosition, longPress)
        }
        onReacted: emoji => { if (row.actions) row.actions.react(row.messageId, emoji) }
        onSwipeReply: if (row.actions) row.actions.reply(row.messageId)
        onMentionTapped: username => { if (row.actions) row.actions.openMention(username) }
    }
}
