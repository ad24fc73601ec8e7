// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

Rectangle {
    objectName: "errorPage"
    color: Theme.background

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Theme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 16 * Theme.textScale
            text: Tr.t("error_startup")
        }
        Label {
            objectName: "startupErrorText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 12 * Theme.textScale
            color: Theme.onSurfaceVariant
            text: App.startupError
        }
    }
}
