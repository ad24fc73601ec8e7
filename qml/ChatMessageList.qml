// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The loaded window drawn bottom-up: row 0, the newest message, at the bottom edge. It reports
// its position to the state measured from the newest end, carries out the state's scroll
// commands, and shows the jump-to-newest button.
Item {
    id: area
    objectName: "messageArea"

    required property ChatViewState chat
    required property AttachmentFiles files
    required property LinkPreviews previews
    signal openAttachment(var attachment)

    readonly property real maxBubbleWidth: BubbleFrame.maxWidth(Window.window ? Window.window.width : width)

    ListView {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        topMargin: 8
        bottomMargin: 6
        reuseItems: false
        cacheBuffer: 400
        boundsBehavior: Flickable.StopAtBounds
        model: area.chat.messages
        ScrollBar.vertical: ScrollBar { }

        // The content position of the newest end and how far the list can go from it.
        readonly property real newestY: originY + contentHeight - height + bottomMargin
        readonly property real maxExtent: Math.max(0, contentHeight + topMargin + bottomMargin - height)
        readonly property real offsetFromNewest: Math.max(0, newestY - contentY)

        // Not before the first rows are laid out: until then the extent means nothing.
        onContentYChanged: {
            if (count > 0 && contentHeight > 0)
                area.chat.onScrolled(offsetFromNewest, maxExtent)
        }

        delegate: ChatMessageRow {
            chat: area.chat
            files: area.files
            previews: area.previews
            maxBubbleWidth: area.maxBubbleWidth
            onOpenAttachment: attachment => area.openAttachment(attachment)
        }

        NumberAnimation {
            id: scroller
            // The extent of rows not built yet is an estimate: land exactly at the end.
            property bool toNewest: false
            target: list
            property: "contentY"
            easing.type: Easing.OutCubic
            onFinished: {
                if (toNewest)
                    list.contentY = list.newestY
            }
        }
    }

    function scrollToNewest() {
        scroller.stop()
        scroller.toNewest = true
        scroller.duration = 250
        scroller.to = list.newestY
        scroller.start()
    }

    Connections {
        target: area.chat
        // ListView has no animated positioning: find the target, go back, then animate there.
        function onScrollToMessage(messageId, row) {
            scroller.stop()
            const from = list.contentY
            list.positionViewAtIndex(row, ListView.Center)
            const to = list.contentY
            list.contentY = from
            scroller.toNewest = false
            scroller.duration = 300
            scroller.to = to
            scroller.start()
        }
        function onRevealRow(row) {
            scroller.stop()
            list.positionViewAtIndex(row, ListView.Center)
        }
    }

    // Over every group: its messages are not end-to-end encrypted.
    ServiceChip {
        objectName: "groupNotice"
        visible: area.chat.groupNotice
        small: true
        anchors { top: parent.top; topMargin: 6; horizontalCenter: parent.horizontalCenter }
        text: Tr.t("group_not_e2ee")
    }

    RoundButton {
        id: jump
        objectName: "jumpToNewest"
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        width: 44
        height: 44
        scale: area.chat.showJump ? 1 : 0
        visible: scale > 0
        Behavior on scale { NumberAnimation { duration: 160 } }
        icon.source: "image://icon/arrow_downward/" + Theme.onSurfaceVariant
        icon.width: 28
        icon.height: 28
        background: Rectangle {
            radius: width / 2
            color: Theme.surface
            border.color: Theme.outlineVariant
            border.width: Theme.dividerThickness
        }
        onClicked: area.scrollToNewest()
    }

    // Set by the chat view; the rows reach them through the list.
    property MessageSelection selection: null
    property MessageActions actions: null

    // For drag selection: the message under a y of this item ("" for none), the position from
    // the newest end, and holding the list still while the mouse selects.
    function messageIdAt(y) {
        const index = list.indexAt(list.width / 2, list.contentY + y)
        return index < 0 ? "" : area.chat.messages.idAt(index)
    }
    function scrollOffset() { return list.offsetFromNewest }
    function scrollExtent() { return list.maxExtent }
    function scrollTo(offset) { list.contentY = list.newestY - offset }
    function holdStill(still) { list.interactive = !still }
}
