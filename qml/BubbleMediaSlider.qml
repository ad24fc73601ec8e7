// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls

// The seek slider of the players: a thin track, a round thumb and a halo while pressed. The
// value comes from the player's state; a drag reports where it stands and where it ends.
Slider {
    id: slider

    property color activeColor: "white"
    property color inactiveColor: Qt.alpha(activeColor, 60 / 255)
    property real track: 3
    property real thumbRadius: 6
    property real haloRadius: 12
    property real shownValue: 0

    signal dragged(real value)
    signal released()

    from: 0
    to: 1
    padding: 0
    value: shownValue
    implicitHeight: 22
    onMoved: dragged(value)
    onPressedChanged: if (!pressed) released()

    background: Item {
        x: slider.thumbRadius
        width: slider.availableWidth - 2 * slider.thumbRadius
        height: slider.availableHeight
        Rectangle {
            y: (parent.height - height) / 2
            width: parent.width
            height: slider.track
            radius: height / 2
            color: slider.inactiveColor
        }
        Rectangle {
            y: (parent.height - height) / 2
            width: slider.visualPosition * parent.width
            height: slider.track
            radius: height / 2
            color: slider.activeColor
        }
    }
    handle: Item {
        x: slider.visualPosition * (slider.availableWidth - 2 * slider.thumbRadius)
        y: (slider.availableHeight - height) / 2
        width: 2 * slider.thumbRadius
        height: 2 * slider.thumbRadius
        visible: slider.enabled
        Rectangle {
            anchors.centerIn: parent
            visible: slider.pressed
            width: 2 * slider.haloRadius
            height: width
            radius: slider.haloRadius
            color: Qt.alpha(slider.activeColor, 0.2)
        }
        Rectangle {
            anchors.fill: parent
            radius: slider.thumbRadius
            color: slider.activeColor
        }
    }
}
