// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The place of a page that a later version brings: its title and a line saying so. The
// settings' place keeps the way out of the profile and the lock until the settings come.
Rectangle {
    id: page
    objectName: "homeLaterPage"

    // The translation key of the line ("later_settings", …).
    property string later
    property string title
    property bool withAccountActions: false
    signal leaveRequested()
    signal lockRequested()

    color: Theme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            visible: page.title !== ""
            title: page.title
            backTip: Tr.t("back")
            onBack: Navigator.close(page)
        }
        Item { Layout.fillHeight: true }
        Label {
            objectName: "laterText"
            Layout.fillWidth: true
            Layout.margins: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            text: Tr.t(page.later)
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            visible: page.withAccountActions
            spacing: 8
            Button {
                objectName: "homeLeave"
                text: App.online ? Tr.t("logout") : Tr.t("back")
                onClicked: page.leaveRequested()
            }
            Button {
                objectName: "homeLock"
                visible: App.pinEnabled
                flat: true
                text: Tr.t("lock_now")
                onClicked: page.lockRequested()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
