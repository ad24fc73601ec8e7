// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The emoji-status picker: a tapped emoji answers at once; "emoji_status_clear" (only while a
// status is set) answers the empty text; "cancel" and dismissal answer nothing.
RequestDialog {
    id: picker
    objectName: "emojiStatusDialog"
    title: Tr.t("emoji_status")
    width: Math.min(380 + 48, (Overlay.overlay ? Overlay.overlay.width : 428) - 24)

    contentItem: EmojiPanel {
        objectName: "emojiStatusPanel"
        implicitWidth: 380
        implicitHeight: 300
        onSelected: emoji => { picker.answer = emoji; picker.close() }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "emojiStatusClear"
            visible: picker.request.hasStatus === true
            flat: true
            text: Tr.t("emoji_status_clear")
            onClicked: { picker.answer = ""; picker.close() }
        }
        Button {
            objectName: "emojiStatusCancel"
            flat: true
            text: Tr.t("cancel")
            onClicked: picker.close()
        }
    }
}
