// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The place of a settings page that a later version brings. The data page's place keeps the way
// out of the account or profile and the lock until that page comes.
SettingsPage {
    id: page
    objectName: "settingsLaterPage"

    property bool withAccountActions: false

    SettingsSection {
        Label {
            objectName: "laterText"
            Layout.fillWidth: true
            Layout.margins: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            text: Tr.t("later_settings")
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            visible: page.withAccountActions
            spacing: 8
            Button {
                objectName: "homeLeave"
                text: App.online ? Tr.t("logout") : Tr.t("back")
                onClicked: App.leaveCurrent()
            }
            Button {
                objectName: "homeLock"
                visible: App.pinEnabled
                flat: true
                text: Tr.t("lock_now")
                onClicked: App.lockNow()
            }
        }
    }
}
