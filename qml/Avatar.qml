// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// Stand-in until the theme's avatar lands: a filled circle with the label, or the picture.
Item {
    id: avatar
    property string seed
    property string label
    property string imagePath
    property real size: 44
    property string icon

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: picture.status !== Image.Ready
        color: Theme.primary

        Icon {
            anchors.centerIn: parent
            visible: avatar.icon !== ""
            name: avatar.icon
            size: avatar.size * 0.5
            color: "white"
        }
        Text {
            anchors.centerIn: parent
            visible: avatar.icon === ""
            textFormat: Text.PlainText
            text: avatar.label
            color: "white"
            font.pixelSize: avatar.size * 0.38
            font.weight: Font.DemiBold
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        source: avatar.imagePath !== "" ? "file:" + avatar.imagePath : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
}
