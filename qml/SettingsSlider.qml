// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A slider row that shows its bound value: a drag asks for a value through `moved`, the state
// snaps and stores it, and the handle comes back to the binding (a refused value leaves it).
ItemDelegate {
    id: row

    property real from: 0
    property real to: 1
    property real stepSize: 0.1
    property real value: 0
    // The text after the slider (a percentage); empty for none.
    property string valueText
    signal moved(real value)

    Layout.fillWidth: true
    hoverEnabled: false
    focusPolicy: Qt.NoFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 2
    bottomPadding: 2
    background: null

    contentItem: RowLayout {
        spacing: 12
        Slider {
            id: slider
            objectName: "settingsSlider"
            Layout.fillWidth: true
            from: row.from
            to: row.to
            stepSize: row.stepSize
            snapMode: Slider.SnapAlways
            value: row.value
            onMoved: {
                row.moved(slider.value)
                // Back to the state's (snapped) value; the assignment broke the binding.
                slider.value = Qt.binding(() => row.value)
            }
        }
        Text {
            objectName: "settingsSliderValue"
            visible: row.valueText !== ""
            Layout.minimumWidth: 44
            horizontalAlignment: Text.AlignRight
            text: row.valueText
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 15 * Theme.textScale
        }
    }
}
