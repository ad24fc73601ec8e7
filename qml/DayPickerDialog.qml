// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// Picks one of the days that have messages (newest first), starting at the given one.
Dialog {
    id: dialog
    objectName: "dayPicker"

    // As ChatViewState.datePickerRequested hands it over.
    property var request: ({ days: [] })
    signal picked(date day)

    modal: true
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 32 : 360)
    height: Math.min(480, parent ? parent.height - 64 : 480)
    title: Tr.t("jump_to_date")
    standardButtons: Dialog.Cancel

    readonly property var newestFirst: (request.days || []).slice().reverse()

    ListView {
        id: days
        anchors.fill: parent
        clip: true
        model: dialog.newestFirst
        Component.onCompleted: {
            const initial = dialog.request.initial
            for (let i = 0; initial && i < dialog.newestFirst.length; ++i) {
                if (dialog.newestFirst[i].getTime() === initial.getTime())
                    positionViewAtIndex(i, ListView.Center)
            }
        }
        delegate: ItemDelegate {
            required property var modelData
            width: ListView.view.width
            text: Format.formatDay(modelData)
            highlighted: dialog.request.initial && modelData.getTime() === dialog.request.initial.getTime()
            onClicked: {
                dialog.picked(modelData)
                dialog.close()
            }
        }
    }
}
