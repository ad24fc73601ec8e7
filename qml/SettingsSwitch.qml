// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// An on/off row that never moves by itself: `checked` only follows its binding (the row is not
// checkable), and a click or Space asks for the other value through `toggleRequested`. Without
// `interactive` the switch is disabled.
ItemDelegate {
    id: row

    property string title
    property string subtitle
    property bool interactive: true
    property string iconName
    signal toggleRequested(bool on)

    Layout.fillWidth: true
    checkable: false
    enabled: interactive
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    onClicked: row.toggleRequested(!row.checked)

    contentItem: RowLayout {
        spacing: 16
        Item {
            visible: row.iconName !== ""
            Layout.minimumWidth: 30
            implicitWidth: 30
            implicitHeight: 24
            Icon {
                anchors.centerIn: parent
                name: row.iconName
                color: Theme.onSurfaceVariant
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "settingsSwitchTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.enabled ? Theme.onSurface : Theme.onSurfaceVariant
                font.pixelSize: 16 * Theme.textScale
            }
            Text {
                visible: row.subtitle !== ""
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 13.5 * Theme.textScale
            }
        }
        // Drawn only: it takes no input, so nothing but the binding ever sets it.
        Switch {
            objectName: "settingsSwitchIndicator"
            checked: row.checked
            enabled: row.enabled
            focusPolicy: Qt.NoFocus
            checkable: false
            MouseArea {
                anchors.fill: parent
                onClicked: if (row.enabled) row.toggleRequested(!row.checked)
            }
        }
    }
}
