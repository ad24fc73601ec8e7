// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// Two sample messages over the chat wallpaper, in the current theme, accent and text size.
ChatWallpaper {
    id: preview
    objectName: "chatPreview"

    implicitHeight: 170
    clip: true

    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        SettingsChatBubble {
            width: parent.width
            text: Tr.t("preview_in")
            time: "10:41"
        }
        SettingsChatBubble {
            width: parent.width
            text: Tr.t("preview_out")
            time: "10:42"
            outgoing: true
        }
    }
}
