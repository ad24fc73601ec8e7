// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// What changed since the version last seen; a tap outside closes it.
Dialog {
    id: dialog
    objectName: "whatsNewDialog"
    property var entries: []

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460 + 48, (Overlay.overlay ? Overlay.overlay.width : 508) - 24)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: Tr.t("whats_new_title", { app: "Varnel" })
    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        padding: 24
        bottomPadding: 0
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
    }
    contentItem: ScrollView {
        implicitHeight: Math.min(column.implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 600) - 220)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            Repeater {
                model: dialog.entries
                ChangelogBlock {
                    required property var modelData
                    Layout.fillWidth: true
                    entry: modelData
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "whatsNewGreat"
            highlighted: true
            text: Tr.t("great")
            onClicked: dialog.close()
        }
    }
    onClosed: destroy()
}
