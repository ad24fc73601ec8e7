// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The safety numbers of a peer's devices, each with its verified mark. A switch asks the
// repository and the reload moves it. Destroys itself once closed.
Dialog {
    id: dialog
    objectName: "safetyNumbersDialog"

    property QtObject repository
    property string peerId
    property string peerName
    readonly property alias safetyState: safety

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: Tr.t("safety_numbers_with", { name: dialog.peerName })
    standardButtons: Dialog.NoButton
    onClosed: destroy()

    SafetyState {
        id: safety
        repository: dialog.repository
        peerId: dialog.peerId
    }

    footer: DialogButtonBox {
        Button {
            objectName: "safetyClose"
            flat: true
            text: Tr.t("close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    contentItem: Item {
        implicitWidth: 420
        implicitHeight: Math.min(body.implicitHeight, dialog.parent ? dialog.parent.height * 0.7 : 600)

        Item {
            id: body
            anchors.fill: parent
            implicitHeight: !safety.loaded ? 80 : safety.entries.length === 0 ? noneText.implicitHeight : listColumn.implicitHeight

            BusyIndicator {
                objectName: "safetyLoading"
                anchors.centerIn: parent
                visible: !safety.loaded
                running: visible
            }
            Label {
                id: noneText
                objectName: "safetyNone"
                width: parent.width
                visible: safety.loaded && safety.entries.length === 0
                text: Tr.t("safety_none")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
            }
            Flickable {
                anchors.fill: parent
                visible: safety.loaded && safety.entries.length > 0
                contentHeight: listColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: listColumn
                    width: parent.width
                    spacing: 0
                    Label {
                        objectName: "safetyChanged"
                        Layout.fillWidth: true
                        Layout.bottomMargin: 12
                        visible: safety.identityChanged
                        text: Tr.t("safety_identity_changed")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.error
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.fillWidth: true
                        text: Tr.t("safety_explain")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                    }
                    Item { Layout.preferredHeight: 12 }
                    Repeater {
                        model: safety.entries
                        delegate: Rectangle {
                            id: card
                            required property var modelData
                            required property int index
                            objectName: "safetyCard_" + modelData.deviceNumber
                            Layout.fillWidth: true
                            Layout.bottomMargin: 8
                            implicitHeight: cardColumn.implicitHeight + 20
                            radius: 12
                            color: Theme.scheme.surfaceContainerHigh
                            ColumnLayout {
                                id: cardColumn
                                anchors.fill: parent
                                anchors.margins: 10
                                spacing: 0
                                Label {
                                    Layout.fillWidth: true
                                    text: card.modelData.label
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.pixelSize: 14 * Theme.textScale
                                    font.weight: Font.DemiBold
                                }
                                Item { Layout.preferredHeight: 6 }
                                TextEdit {
                                    objectName: "safetyNumber"
                                    Layout.fillWidth: true
                                    readOnly: true
                                    selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    wrapMode: Text.WordWrap
                                    text: card.modelData.number
                                    color: Theme.onSurface
                                    selectionColor: Theme.primary
                                    selectedTextColor: Theme.onPrimary
                                    font.family: safety.monospaceFamily
                                    font.pixelSize: 16
                                    font.letterSpacing: 1.0
                                }
                                SwitchDelegate {
                                    objectName: "safetyVerified"
                                    Layout.fillWidth: true
                                    padding: 0
                                    checkable: false
                                    checked: card.modelData.verified
                                    text: Tr.t("mark_verified")
                                    onClicked: safety.setVerified(card.modelData.deviceNumber, !card.modelData.verified)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
