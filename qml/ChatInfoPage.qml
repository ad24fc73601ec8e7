// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The chat information panel on a page of its own, for windows too narrow to show it beside
// the chat. A member's chat is opened by the owner after the page has closed.
Page {
    id: page
    objectName: "chatInfoPage"

    property QtObject repository
    property string chatId
    readonly property alias panel: panel
    signal chatSelected(string chatId)

    background: Rectangle { color: Theme.surface }

    ChatInfoPanel {
        id: panel
        anchors.fill: parent
        repository: page.repository
        chatId: page.chatId
        onCloseRequested: Navigator.close(page)
        onChatSelected: chatId => {
            Navigator.close(page)
            page.chatSelected(chatId)
        }
        onMediaPageRequested: (kind, path, name) => mediaPages.open(Navigator.stackOf(page), kind, path, name)
    }
    SharedMediaOpener { id: mediaPages }
}
