// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Varnel.Ui

// Above the chat list while a newer version is known; a tap opens the update dialog.
Rectangle {
    id: banner
    objectName: "updateBanner"
    visible: Updates.available
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    color: Theme.primary
    Behavior on color { ColorAnimation { duration: 200 } }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12
        Icon { name: "system_update"; color: "white" }
        Text {
            objectName: "updateBannerText"
            Layout.fillWidth: true
            text: Tr.t("update_banner", { app: "Varnel", v: Updates.version })
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.weight: 600
            font.pixelSize: 14 * Theme.textScale
        }
        Icon { name: "chevron_right"; color: "white" }
    }
    TapHandler { onTapped: Updates.showAvailable() }
}
