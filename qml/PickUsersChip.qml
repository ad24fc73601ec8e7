// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// A picked user in the picker: the name on a rounded chip with a delete mark.
Item {
    id: chip
    property string label
    signal removeClicked()

    implicitWidth: body.width
    // The gap between lines of chips.
    implicitHeight: body.height + 4

    Rectangle {
        id: body
        width: row.width + 20
        height: 32
        radius: 16
        color: Theme.scheme.secondaryContainer
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            spacing: 4
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 220)
                color: Theme.scheme.onSecondaryContainer
            }
            AbstractButton {
                objectName: "chipRemove"
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                onClicked: chip.removeClicked()
                contentItem: Icon {
                    name: "close"
                    size: 16
                    color: Theme.scheme.onSecondaryContainer
                }
            }
        }
    }
}
