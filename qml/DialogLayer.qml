// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Shows what C++ flows ask of the user (prompts, confirmations, choices) and the snack bar. Each
// dialog answers its request once; the lock answers every open one with nothing.
Item {
    id: layer

    Connections {
        target: DialogHost
        function onPromptRequested(id, request) { promptDialog.createObject(layer, { requestId: id, request: request }).open() }
        function onConfirmRequested(id, request) { confirmDialog.createObject(layer, { requestId: id, request: request }).open() }
        function onChooseRequested(id, request) { chooseDialog.createObject(layer, { requestId: id, request: request }).open() }
        function onSendFilesRequested(id, request) { sendFilesDialog.createObject(layer, { requestId: id, request: request }).open() }
        function onSnackRequested(text) { snackBar.show(text) }
    }
    // The home screen's drop picker; the host has it only once the home screen's flows exist.
    Connections {
        target: DialogHost
        ignoreUnknownSignals: true
        function onPickChatRequested(id, request) { sendToDialog.createObject(layer, { requestId: id, request: request }).open() }
    }
    // The settings pages' pickers.
    Connections {
        target: DialogHost
        ignoreUnknownSignals: true
        function onEmojiStatusRequested(id, request) { emojiStatusDialog.createObject(layer, { requestId: id, request: request }).open() }
        function onSheetRequested(id, request) { settingsSheet.createObject(layer, { requestId: id, request: request }).open() }
    }
    Component {
        id: emojiStatusDialog
        EmojiStatusDialog { }
    }
    Component {
        id: settingsSheet
        SettingsSheet { }
    }
    Component {
        id: sendToDialog
        HomeSendToDialog { }
    }
    Connections {
        target: DialogHost
        ignoreUnknownSignals: true
        function onPickUsersRequested(id, request) { pickUsersDialog.createObject(layer, { requestId: id, request: request }).open() }
    }
    Component {
        id: pickUsersDialog
        PickUsersDialog { }
    }
    Connections {
        target: DialogHost
        function onAvatarEditorRequested(id, request) { avatarEditor.createObject(layer, { requestId: id, request: request }).open() }
    }
    Component {
        id: avatarEditor
        AvatarEditor { }
    }
    Connections {
        target: Updates
        function onDialogRequested(dialog) { updateDialog.createObject(layer, { dialogState: dialog }).open() }
    }
    Component {
        id: updateDialog
        UpdateDialog { }
    }
    Connections {
        target: App
        function onLockedChanged() {
            if (App.locked)
                DialogHost.dismissAll()
        }
    }

    Component {
        id: promptDialog
        RequestDialog {
            id: prompt
            objectName: "promptDialog"
            onOpened: field.forceActiveFocus()
            contentItem: ColumnLayout {
                FilledTextField {
                    id: field
                    objectName: "promptField"
                    Layout.fillWidth: true
                    text: prompt.request.initial || ""
                    placeholderText: prompt.request.hint || ""
                    maximumLength: prompt.request.maxLength || 128
                    echoMode: prompt.request.obscure ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    onAccepted: { prompt.answer = text; prompt.close() }
                }
                Label {
                    Layout.alignment: Qt.AlignRight
                    font.pixelSize: 12 * Theme.textScale
                    color: Theme.onSurfaceVariant
                    text: field.length + "/" + field.maximumLength
                }
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "promptCancel"
                    flat: true
                    text: Tr.t("cancel")
                    onClicked: prompt.close()
                }
                Button {
                    objectName: "promptOk"
                    highlighted: true
                    text: Tr.t("ok")
                    onClicked: { prompt.answer = field.text; prompt.close() }
                }
            }
        }
    }

    Component {
        id: confirmDialog
        RequestDialog {
            id: confirm
            objectName: "confirmDialog"
            onOpened: confirmOk.forceActiveFocus()
            contentItem: Label {
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: confirm.request.message || ""
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "confirmCancel"
                    flat: true
                    text: Tr.t("cancel")
                    onClicked: { confirm.answer = false; confirm.close() }
                }
                Button {
                    id: confirmOk
                    objectName: "confirmOk"
                    highlighted: true
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Material.accent: confirm.request.danger ? Theme.error : Theme.primary
                    text: confirm.request.confirmLabel || Tr.t("ok")
                    onClicked: { confirm.answer = true; confirm.close() }
                }
            }
        }
    }

    Component {
        id: chooseDialog
        RequestDialog {
            id: choose
            objectName: "chooseDialog"
            contentItem: ListView {
                implicitHeight: contentHeight
                model: choose.request.options || []
                delegate: ItemDelegate {
                    objectName: "chooseOption" + index
                    width: ListView.view.width
                    // A choice with a current value shows radio rows, that value marked.
                    readonly property bool marked: choose.request.current !== undefined
                    contentItem: RowLayout {
                        spacing: 8
                        RadioButton {
                            visible: parent.parent.marked
                            checked: index === choose.request.current
                            checkable: false
                            focusPolicy: Qt.NoFocus
                            padding: 0
                            onClicked: { choose.answer = index; choose.close() }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                    }
                    onClicked: { choose.answer = index; choose.close() }
                }
            }
        }
    }

    Component {
        id: sendFilesDialog
        SendFilesDialog { }
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
