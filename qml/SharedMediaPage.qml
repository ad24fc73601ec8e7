// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The shared media of one chat on a page of its own, until the chat's information panel holds
// the section.
Page {
    id: page
    objectName: "sharedMediaPage"

    property QtObject repository
    property string chatId
    readonly property alias sectionItem: section

    background: Rectangle { color: Theme.surface }
    header: AdaptiveAppBar { title: page.title }

    SharedMediaSection {
        id: section
        anchors.fill: parent
        repository: page.repository
        chatId: page.chatId
        onPageRequested: (kind, path, name) => opener.open(Navigator.stackOf(page), kind, path, name)
    }
    Text {
        objectName: "sharedNothing"
        visible: section.sharedState.empty
        anchors.centerIn: parent
        text: Tr.t("shared_nothing")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 15 * Theme.textScale
    }
    SharedMediaOpener { id: opener }
}
