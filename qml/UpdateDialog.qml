// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The update dialog over its UpdateDialogState: a tap outside never closes it, and Esc only
// while nothing runs.
Dialog {
    id: dialog
    objectName: "updateDialog"
    property UpdateDialogState dialogState

    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: dialogState && dialogState.closable ? Popup.CloseOnEscape : Popup.NoAutoClose
    title: Tr.t("update_available_title", { v: dialogState ? dialogState.version : "" })
    header: Label {
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
        font.pixelSize: 20 * Theme.textScale
        font.weight: Font.DemiBold
    }

    contentItem: ScrollView {
        implicitWidth: 420
        implicitHeight: Math.min(column.implicitHeight,
                                 (Overlay.overlay ? Overlay.overlay.height : 600) - 220)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: Tr.t("update_current", { v: "0.6.5" })
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "updateSize"
                Layout.fillWidth: true
                visible: dialog.dialogState && dialog.dialogState.sizeText.length > 0
                text: dialog.dialogState ? Tr.t("update_size", { size: dialog.dialogState.sizeText }) : ""
                color: Theme.onSurfaceVariant
            }
            Item { Layout.preferredHeight: 12 }
            TextEdit {
                objectName: "updateNotes"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: Text.Wrap
                textFormat: TextEdit.PlainText
                color: Theme.onSurface
                font.pixelSize: 14 * Theme.textScale
                text: dialog.dialogState && dialog.dialogState.notes.length > 0 ? dialog.dialogState.notes : Tr.t("update_no_notes")
            }
            Item { Layout.preferredHeight: 16 }
            Item {
                id: stagePart
                Layout.fillWidth: true
                implicitHeight: stageLoader.implicitHeight
                Loader {
                    id: stageLoader
                    width: parent.width
                    sourceComponent: !dialog.dialogState ? null
                        : dialog.dialogState.stage === "downloading" ? downloading
                        : dialog.dialogState.stage === "installing" ? installing
                        : dialog.dialogState.stage === "failed" ? failed : null
                    onSourceComponentChanged: fade.restart()
                    NumberAnimation on opacity { id: fade; from: 0; to: 1; duration: 200 }
                }
            }
        }
    }

    Component {
        id: downloading
        ColumnLayout {
            spacing: 6
            ProgressBar {
                objectName: "updateProgress"
                Layout.fillWidth: true
                Layout.preferredHeight: 6
                from: 0
                to: 1
                value: dialog.dialogState.progress
                indeterminate: dialog.dialogState.indeterminate
            }
            Label {
                objectName: "updateProgressText"
                text: dialog.dialogState.progressText
                color: Theme.onSurfaceVariant
            }
        }
    }
    Component {
        id: installing
        RowLayout {
            objectName: "updateInstalling"
            spacing: 12
            BusyIndicator {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                running: true
            }
            Label { text: Tr.t("update_restarting") }
        }
    }
    Component {
        id: failed
        Label {
            objectName: "updateError"
            text: dialog.dialogState.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
        }
    }

    // A row, not a button box: the buttons of the other stages take no room.
    footer: Item {
        visible: dialog.dialogState && dialog.dialogState.stage !== "installing"
        // The dialog grows to its buttons: long labels (Russian) would stand outside it.
        implicitWidth: actions.implicitWidth + 32
        implicitHeight: visible ? actions.implicitHeight + 16 : 0
        RowLayout {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Button {
                objectName: "updateSkip"
                flat: true
                visible: dialog.dialogState && dialog.dialogState.closable
                text: Tr.t("update_skip")
                onClicked: dialog.dialogState.skip()
            }
            Button {
                objectName: "updateLater"
                flat: true
                visible: dialog.dialogState && dialog.dialogState.stage === "ready"
                text: Tr.t("later")
                onClicked: dialog.dialogState.later()
            }
            Button {
                objectName: "updateBrowser"
                flat: true
                visible: dialog.dialogState && dialog.dialogState.stage === "failed"
                text: Tr.t("update_browser")
                onClicked: dialog.dialogState.browser()
            }
            Button {
                objectName: "updateNow"
                highlighted: true
                visible: dialog.dialogState && dialog.dialogState.closable
                text: dialog.dialogState && dialog.dialogState.stage === "failed" ? Tr.t("retry") : Tr.t("update_now")
                onClicked: dialog.dialogState.update()
            }
            Button {
                objectName: "updateCancel"
                flat: true
                visible: dialog.dialogState && dialog.dialogState.stage === "downloading"
                text: Tr.t("cancel")
                onClicked: dialog.dialogState.cancel()
            }
        }
    }

    Connections {
        target: dialog.dialogState
        function onCloseRequested() { dialog.close() }
    }
    onClosed: {
        if (dialogState)
            dialogState.dismissed()
        destroy()
    }
}
