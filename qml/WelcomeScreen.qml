// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The choice between local and online mode.
Rectangle {
    objectName: "welcomeScreen"
    color: Theme.background

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 64)
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(520, flick.width - 32)
            x: (flick.width - width) / 2
            y: Math.max(32, (flick.height - implicitHeight) / 2)
            spacing: 12

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "chat"
                size: 72
                color: Theme.primary
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: "Varnel"
                color: Theme.onSurface
                font.pixelSize: 32 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: Tr.t("welcome_subtitle")
                color: Theme.onSurfaceVariant
                font.pixelSize: 16 * Theme.textScale
            }
            ModeCard {
                id: localCard
                objectName: "modeLocal"
                Layout.fillWidth: true
                iconName: "phone_lock"
                title: Tr.t("mode_local")
                description: Tr.t("mode_local_desc")
                focus: true
                onClicked: App.enterLocal()
                Component.onCompleted: forceActiveFocus()
            }
            ModeCard {
                objectName: "modeOnline"
                Layout.fillWidth: true
                iconName: "cloud"
                title: Tr.t("mode_online")
                description: Tr.t("mode_online_desc")
                onClicked: App.showOnlineLogin()
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: Tr.t("no_telemetry")
                color: Theme.onSurfaceVariant
                font.pixelSize: 12 * Theme.textScale
            }
        }
    }
}
