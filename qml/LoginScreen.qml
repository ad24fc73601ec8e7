// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Sign-in and registration on a server, with the cloud-password step when the server asks.
Rectangle {
    id: screen
    objectName: "loginScreen"
    color: Theme.background

    LoginScreenState {
        id: login
        objectName: "loginState"
        onCloudStepChanged: {
            if (cloudStep)
                cloudField.focusField()
            else
                serverField.focusField()
        }
    }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        title: Tr.t(login.titleKey)
        onBack: login.back()
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(440, flick.width - 32)
            x: (flick.width - width) / 2
            y: 24
            spacing: 16

            // The form of sign-in and registration.
            TabBar {
                objectName: "loginModeTabs"
                Layout.fillWidth: true
                visible: !login.cloudStep
                currentIndex: login.registering ? 1 : 0
                TabButton {
                    objectName: "loginTab"
                    text: Tr.t("login")
                    onClicked: login.registering = false
                }
                TabButton {
                    objectName: "registerTab"
                    text: Tr.t("register")
                    onClicked: login.registering = true
                }
            }
            FormField {
                id: serverField
                fieldObjectName: "serverField"
                Layout.fillWidth: true
                visible: !login.cloudStep
                label: Tr.t("server_address")
                placeholder: "https://chat.example.org"
                inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                value: login.server
                onEdited: (text) => login.server = text
                onAccepted: login.submit()
                Component.onCompleted: focusField()
            }
            FormField {
                fieldObjectName: "usernameField"
                Layout.fillWidth: true
                visible: !login.cloudStep
                label: Tr.t("username")
                note: login.registering ? Tr.t("username_rules") : ""
                inputHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                value: login.username
                onEdited: (text) => login.username = text
                onAccepted: login.submit()
            }
            FormField {
                fieldObjectName: "displayNameField"
                Layout.fillWidth: true
                visible: !login.cloudStep && login.registering
                label: Tr.t("display_name")
                value: login.displayName
                onEdited: (text) => login.displayName = text
                onAccepted: login.submit()
            }
            FormField {
                fieldObjectName: "passwordField"
                Layout.fillWidth: true
                visible: !login.cloudStep
                label: Tr.t("password")
                note: login.registering ? Tr.t("password_rules") : ""
                hidden: true
                inputHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                value: login.password
                onEdited: (text) => login.password = text
                onAccepted: login.submit()
            }

            // The cloud-password step.
            Icon {
                Layout.alignment: Qt.AlignHCenter
                visible: login.cloudStep
                name: "key"
                size: 56
                color: Theme.primary
            }
            Label {
                Layout.fillWidth: true
                visible: login.cloudStep
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: Tr.t("cloud_password_login_desc")
                color: Theme.onSurface
                font.pixelSize: 15 * Theme.textScale
            }
            FormField {
                id: cloudField
                fieldObjectName: "cloudPasswordField"
                Layout.fillWidth: true
                visible: login.cloudStep
                label: Tr.t("cloud_password")
                // The hint comes from the server: plain text, like every outside text.
                note: login.cloudHint !== "" ? Tr.t("hint_n", { hint: login.cloudHint }) : ""
                hidden: true
                inputHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                value: login.cloudPassword
                onEdited: (text) => login.cloudPassword = text
                onAccepted: login.submit()
            }

            // Both steps.
            Label {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: login.error !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: login.error !== "" ? Tr.t(login.error, login.errorParams) : ""
                color: Theme.error
                font.pixelSize: 14 * Theme.textScale
            }
            Button {
                objectName: "loginSubmit"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                highlighted: true
                enabled: !login.busy
                text: login.busy ? "" : login.cloudStep ? Tr.t("continue") : login.registering ? Tr.t("register") : Tr.t("login")
                onClicked: login.submit()
                Keys.onReturnPressed: login.submit()
                Keys.onEnterPressed: login.submit()

                BusyIndicator {
                    objectName: "loginBusy"
                    anchors.centerIn: parent
                    height: parent.height * 0.7
                    width: height
                    running: login.busy
                    visible: login.busy
                }
            }
            Label {
                Layout.fillWidth: true
                visible: !login.cloudStep
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: Tr.t("online_notice")
                color: Theme.onSurfaceVariant
                font.pixelSize: 12 * Theme.textScale
            }
        }
    }
}
