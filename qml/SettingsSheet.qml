// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// A modal bottom sheet of items with a drag handle; a tapped item answers its key, a dismissal
// answers nothing. Answers the dialog host once, then destroys itself.
Drawer {
    id: sheet
    objectName: "settingsSheet"
    property int requestId
    property var request: ({})
    property var answer: undefined

    edge: Qt.BottomEdge
    modal: true
    width: parent ? Math.min(parent.width, 560) : 400
    x: parent ? (parent.width - width) / 2 : 0
    height: column.implicitHeight + 16
    background: Rectangle {
        color: Theme.surface
        radius: 16
        Rectangle {
            width: parent.width
            height: 16
            anchors.bottom: parent.bottom
            color: Theme.surface
        }
    }
    onClosed: {
        DialogHost.respond(requestId, answer)
        destroy()
    }
    Connections {
        target: DialogHost
        function onRequestClosed(id) {
            if (id === sheet.requestId && sheet.visible)
                sheet.close()
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0
        Rectangle {
            objectName: "settingsSheetHandle"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.bottomMargin: 8
            width: 32
            height: 4
            radius: 2
            color: Theme.onSurfaceVariant
            opacity: 0.5
        }
        Repeater {
            model: sheet.request.items || []
            delegate: SettingsRow {
                required property var modelData
                objectName: "settingsSheetItem_" + modelData.key
                iconName: modelData.icon || ""
                title: modelData.title
                subtitle: modelData.subtitle || ""
                titleColor: modelData.danger ? Theme.error : Theme.onSurface
                tappable: true
                onTapped: { sheet.answer = modelData.key; sheet.close() }
            }
        }
    }
}
