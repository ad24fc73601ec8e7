// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// One dialog of the dialog layer: it answers its request once, when it closes in any way, with
// `answer` (undefined is "nothing"), and closes when the host answers it elsewhere.
Dialog {
    id: dialog
    property int requestId
    property var request: ({})
    property var answer: undefined
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(400, (Overlay.overlay ? Overlay.overlay.width : 400) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: request.title || ""
    // Titles may carry names: plain text only.
    header: Label {
        visible: text.length > 0
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
    }
    onClosed: {
        DialogHost.respond(requestId, answer)
        destroy()
    }
    Connections {
        target: DialogHost
        function onRequestClosed(id) {
            if (id === dialog.requestId && dialog.visible)
                dialog.close()
        }
    }
}
