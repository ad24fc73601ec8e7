// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A round avatar: the picture file when it can be read, else the seed's gradient with the icon or
// the label on it.
Item {
    id: avatar

    property string seed
    property string label
    property string imagePath
    property real size: 44
    property string icon

    // Sets all four from a chatAvatar value (Format and the list models hand those out).
    function show(value) {
        seed = value.seed
        label = value.label
        imagePath = value.imagePath
        icon = value.icon
    }

    readonly property var gradientColours: Format.avatarGradient(seed)

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Rectangle {
        objectName: "avatarFallback"
        anchors.fill: parent
        radius: width / 2
        visible: !picture.hasPicture
        gradient: Gradient {
            GradientStop { position: 0; color: avatar.gradientColours[0] }
            GradientStop { position: 1; color: avatar.gradientColours[1] }
        }

        Icon {
            objectName: "avatarIcon"
            anchors.centerIn: parent
            visible: avatar.icon !== ""
            name: avatar.icon
            size: avatar.size * 0.5
            color: "white"
        }
        Text {
            objectName: "avatarLabel"
            anchors.centerIn: parent
            visible: avatar.icon === ""
            text: avatar.label
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: avatar.size * 0.38 * Theme.textScale
            font.weight: 600
        }
    }

    RoundImage {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        path: avatar.imagePath
    }
}
