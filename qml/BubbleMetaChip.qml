// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The meta on a small chip: over the last image of a picture-only message, and under a lone
// round note.
Rectangle {
    id: chip

    property var message
    property bool mine

    width: chipMeta.width + 12
    height: chipMeta.height + 4
    radius: 10
    color: Qt.rgba(0, 0, 0, 110 / 255)

    BubbleMeta {
        id: chipMeta
        x: 6
        y: 2
        message: chip.message
        mine: chip.mine
        color: "white"
        readColor: "white"
    }
}
