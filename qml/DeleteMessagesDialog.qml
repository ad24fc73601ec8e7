// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Asks before deleting messages. The box to delete for everyone shows only where the plan offers
// it; yes gives the ids and whether everyone loses them.
Dialog {
    id: dialog
    objectName: "deleteMessagesDialog"

    property var messageIds: []
    property var plan: ({})
    signal confirmed(var messageIds, bool forEveryone)

    function ask(messageIds, plan) {
        dialog.messageIds = messageIds
        dialog.plan = plan
        everyone.checked = false
        open()
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    header: Label {
        text: dialog.plan.title || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
    }
    contentItem: ColumnLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: dialog.plan.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        CheckBox {
            id: everyone
            objectName: "deleteForEveryone"
            Layout.fillWidth: true
            visible: dialog.plan.checkboxVisible === true
            text: dialog.plan.checkboxLabel || ""
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "deleteCancel"
            flat: true
            text: Tr.t("cancel")
            onClicked: dialog.close()
        }
        Button {
            objectName: "deleteConfirm"
            flat: true
            Material.foreground: Theme.error
            text: Tr.t("delete")
            onClicked: {
                dialog.close()
                dialog.confirmed(dialog.messageIds, dialog.plan.forEveryoneDefault === true || everyone.checked)
            }
        }
    }
}
