// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The conversation screen of one chat: loading, the error state, or the header, the pinned bar,
// the message list over the wallpaper and, at the bottom, the composer's place.
Item {
    id: view
    objectName: "chatView"

    // Fixed at creation: another chat is another view.
    required property string chatId
    property bool standalone: true
    // A message to open the chat at (from the message search); cleared once asked for.
    property string openAtMessageId: ""
    // function(chatId) of the screen that holds the view: a chat chosen from a profile opens there.
    property var selectChat: null
    signal closeRequested()
    signal infoRequested()

    // Pictures open in the photo viewer once their file is here; videos play on a page of their
    // own, which fetches the file itself; everything else goes through the one safe opener,
    // fetching the file first when it is not here yet.
    function openAttachment(attachment) {
        const mime = String(attachment.mime)
        if (mime.startsWith("video/") && openVideo(attachment))
            return
        if (mime.startsWith("image/"))
            imageOpening.open(attachment)
        else
            actions.openAttachment(files, attachment)
    }
    QtObject {
        id: imageOpening
        property var attachment: null
        function open(attachment) {
            imageOpening.attachment = attachment
            files.fetch(attachment, true)
            check(attachment.id)
        }
        function check(attachmentId) {
            if (!attachment || attachment.id !== attachmentId)
                return
            const fileState = files.state(attachmentId)
            if (fileState.status !== "ready")
                return
            const name = attachment.name
            const path = fileState.path
            attachment = null
            const stack = Navigator.stackOf(view)
            if (stack)
                stack.pushPage(imageViewerPage, {path: path, name: name,
                                                 saveAction: () => Files.saveFileAs(path, name)})
        }
    }
    Connections {
        target: files
        function onChanged(attachmentId) { imageOpening.check(attachmentId) }
    }
    Component {
        id: imageViewerPage
        ImageViewerScreen {}
    }
    function openVideo(attachment) {
        const stack = Navigator.stackOf(view)
        if (!stack)
            return false
        stack.pushPage(videoPage, { attachment: attachment, files: files, title: attachment.name })
        return true
    }
    Component {
        id: videoPage
        VideoPlayerScreen {
            onSaveRequested: Files.saveFileAs(playerState.openedPath, attachment.name)
        }
    }

    function close() {
        // Back first empties the selection, then closes the emoji panel, then a reply or edit.
        if (selection.selecting) {
            selection.clear()
            return
        }
        if (composer.cancelOne())
            return
        closeRequested()
        Navigator.close(view)
    }

    function revealPending() {
        if (chatState.loading || !chatState.hasChat || openAtMessageId === "")
            return
        const messageId = openAtMessageId
        openAtMessageId = ""
        chatState.revealMessage(messageId)
    }
    onOpenAtMessageIdChanged: revealPending()
    Connections {
        target: chatState
        function onLoadingChanged() { view.revealPending() }
    }

    ChatViewState {
        id: chatState
        chatId: view.chatId
        standalone: view.standalone
        onInfoRequested: view.infoRequested()
        onDatePickerRequested: request => {
            dayPicker.request = request
            dayPicker.open()
        }
        onSearchResultsReady: results => {
            searchSheet.rows = results
            searchSheet.open()
        }
        onPinnedListReady: pinned => {
            pinnedSheet.rows = pinned
            pinnedSheet.open()
        }
    }
    property alias viewState: chatState
    property alias composer: composer

    MessageSelection {
        id: selection
        chat: chatState
    }
    MessageActions {
        id: actions
        chat: chatState
        selection: selection
        onReplyRequested: messageId => composer.startReply(messageId)
        onEditRequested: messageId => composer.startEdit(messageId)
        onMenuRequested: (messageId, items, globalPosition, longPress) =>
            messageMenu.show(messageId, items, actions.quickReactions, globalPosition, longPress)
        onForwardPickerRequested: (messageIds, chats, fromSelection) => forwardDialog.ask(messageIds, chats, fromSelection)
        onDeleteDialogRequested: (messageIds, plan) => deleteDialog.ask(messageIds, plan)
        onProfileRequested: userId => Navigator.show(view, profilePage, { userId: userId, selectChat: view.selectChat }, 400)
    }
    Component {
        id: profilePage
        ProfilePage { }
    }
    property alias selection: selection
    property alias actions: actions

    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: selection.selecting && selection.hasText
        onActivated: selection.copy()
    }
    Shortcut {
        sequence: "Esc"
        enabled: selection.selecting
        onActivated: selection.clear()
    }

    AttachmentFiles {
        id: files
        repository: chatState.repository
    }
    LinkPreviews {
        id: previews
        repository: chatState.repository
    }

    // The wallpaper behind everything, the progress over it while the first load runs.
    ChatWallpaper {
        objectName: "chatWallpaper"
        anchors.fill: parent
    }
    BusyIndicator {
        objectName: "chatLoading"
        anchors.centerIn: parent
        visible: chatState.loading
        running: visible
    }

    EmptyState {
        objectName: "chatError"
        anchors.fill: parent
        visible: !chatState.loading && !chatState.hasChat
        icon: "error"
        title: chatState.error !== "" ? chatState.error : Tr.t("error_generic")
        Button {
            objectName: "chatErrorClose"
            flat: true
            text: Tr.t("close")
            onClicked: view.close()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !chatState.loading && chatState.hasChat
        spacing: 0

        ChatHeader {
            Layout.fillWidth: true
            visible: !selection.selecting
            chat: chatState
            onBack: view.close()
        }
        SelectionBar {
            Layout.fillWidth: true
            visible: selection.selecting
            selection: selection
            actions: actions
            standalone: view.standalone
            onFocusReleased: composer.field.forceActiveFocus()
        }
        PinnedBar {
            Layout.fillWidth: true
            visible: chatState.pinnedCount > 0
            chat: chatState
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            SelectionArea {
                anchors.fill: parent
                selection: selection
                messageList: messageList

                ChatMessageList {
                    id: messageList
                    anchors.fill: parent
                    visible: chatState.messageCount > 0
                    chat: chatState
                    files: files
                    previews: previews
                    selection: selection
                    actions: actions
                    onOpenAttachment: attachment => view.openAttachment(attachment)
                }
            }
            // No messages yet.
            Rectangle {
                objectName: "noMessages"
                visible: chatState.messageCount === 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, card.implicitWidth + 44)
                height: card.implicitHeight + 36
                radius: 18
                color: Theme.chat.serviceBg
                Column {
                    id: card
                    anchors.centerIn: parent
                    width: parent.width - 44
                    spacing: 6
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: Tr.t("no_messages")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: 600
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: Tr.t("no_messages_hint")
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }
        }
        Item {
            objectName: "composerSlot"
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
            Composer {
                id: composer
                width: parent.width
                chat: chatState
                onJumpToNewest: messageList.scrollToNewest()
            }
        }
    }

    ChatSheet {
        id: searchSheet
        objectName: "searchSheet"
        parent: Overlay.overlay
        emptyIcon: "search"
        emptyText: Tr.t("nothing_found")
    }
    ChatSheet {
        id: pinnedSheet
        objectName: "pinnedSheet"
        parent: Overlay.overlay
        emptyIcon: "push_pin"
        emptyText: Tr.t("no_pinned")
        actionIcon: "close"
        actionTip: Tr.t("unpin")
        onAction: messageId => chatState.unpin(messageId)
    }
    MessageMenu {
        id: messageMenu
        onChosen: (messageId, value) => actions.trigger(messageId, value)
    }
    ForwardDialog {
        id: forwardDialog
        onPicked: (messageIds, chatId, fromSelection) => actions.forwardTo(messageIds, chatId, fromSelection)
    }
    DeleteMessagesDialog {
        id: deleteDialog
        onConfirmed: (messageIds, forEveryone) => actions.deleteMessages(messageIds, forEveryone)
    }
    DayPickerDialog {
        id: dayPicker
        parent: Overlay.overlay
        onPicked: day => chatState.jumpToDate(day)
    }
}
