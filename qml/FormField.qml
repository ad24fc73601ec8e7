// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A labelled text field with an optional explanatory line under it. The text follows `value`;
// what the user types arrives as `edited`, so the owner's state stays the one source.
ColumnLayout {
    id: formField
    property string label
    property string value
    property string note
    property alias placeholder: field.placeholderText
    property alias hidden: field.hidden
    property alias inputHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    property alias fieldObjectName: field.objectName
    property alias field: field
    signal edited(string text)
    signal accepted()

    spacing: 4

    Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        text: formField.label
        color: Theme.onSurfaceVariant
        font.pixelSize: 13 * Theme.textScale
    }
    FilledTextField {
        id: field
        property bool hidden: false
        Layout.fillWidth: true
        text: formField.value
        echoMode: hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        selectByMouse: true
        font.pixelSize: 16 * Theme.textScale
        Accessible.name: formField.label
        onTextEdited: formField.edited(text)
        onAccepted: formField.accepted()
    }
    Label {
        Layout.fillWidth: true
        visible: formField.note !== ""
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: formField.note
        color: Theme.onSurfaceVariant
        font.pixelSize: 12 * Theme.textScale
    }

    function focusField() { field.forceActiveFocus() }
}
