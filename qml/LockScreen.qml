// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Stands in place of every screen while the program is locked by its PIN.
Rectangle {
    objectName: "lockScreen"
    color: Theme.background

    LockScreenState {
        id: lock
        objectName: "lockState"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(320, parent.width - 48)
        spacing: 16

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "lock"
            size: 56
            color: Theme.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: Tr.t("enter_pin")
            color: Theme.onSurface
            font.pixelSize: 18 * Theme.textScale
        }
        FilledTextField {
            id: pinField
            objectName: "pinField"
            Layout.fillWidth: true
            horizontalAlignment: TextInput.AlignHCenter
            echoMode: TextInput.Password
            passwordCharacter: "•"
            maximumLength: 12
            inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData
            font.pixelSize: 20 * Theme.textScale
            Accessible.name: Tr.t("enter_pin")
            text: lock.pin
            onTextEdited: lock.pin = text
            onAccepted: lock.tryUnlock()
            focus: true
            Component.onCompleted: forceActiveFocus()
        }
        Label {
            objectName: "pinError"
            Layout.fillWidth: true
            visible: lock.error !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: lock.error !== "" ? Tr.t(lock.error, lock.errorParams) : ""
            color: Theme.error
            font.pixelSize: 14 * Theme.textScale
        }
        Button {
            objectName: "unlockButton"
            Layout.fillWidth: true
            highlighted: true
            enabled: !lock.busy
            text: Tr.t("unlock")
            onClicked: lock.tryUnlock()
        }
    }
}
