// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The home phase until the home screen exists: who is signed in, and the way back out.
Rectangle {
    objectName: "homePlaceholder"
    color: Theme.background

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 16

        Label {
            objectName: "homeName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 22 * Theme.textScale
            font.weight: Font.DemiBold
            text: App.currentName
        }
        Button {
            objectName: "homeLeave"
            Layout.alignment: Qt.AlignHCenter
            text: App.online ? Tr.t("logout") : Tr.t("back")
            onClicked: App.leaveCurrent()
        }
        Button {
            objectName: "homeLock"
            Layout.alignment: Qt.AlignHCenter
            visible: App.pinEnabled
            flat: true
            text: Tr.t("lock_now")
            onClicked: App.lockNow()
        }
    }
}
