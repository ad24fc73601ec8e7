// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// One row of a section: a leading icon (or any item), the title, an optional subtitle and a value
// at the end. Only a tappable row reacts to taps; then `tapped` is its action.
ItemDelegate {
    id: row

    property string iconName
    // An item instead of the icon (an avatar, an emoji); takes the place of iconName.
    property Component leading: null
    property string title
    property string subtitle
    property string value
    property color titleColor: Theme.onSurface
    property bool tappable: false
    // Anything after the value (a check mark).
    default property alias trailing: trailingRow.data
    signal tapped()

    Layout.fillWidth: true
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    // Taps on a row without an action are swallowed without a ripple.
    down: tappable && pressed
    background: Rectangle {
        color: row.tappable && (row.down || row.hovered) ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, row.down ? 0.1 : 0.05) : "transparent"
    }
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    onClicked: if (tappable) row.tapped()

    contentItem: RowLayout {
        spacing: 16

        Item {
            visible: row.iconName !== "" || row.leading !== null
            Layout.minimumWidth: 30
            implicitWidth: Math.max(30, leadingLoader.implicitWidth)
            implicitHeight: leadingLoader.implicitHeight
            Icon {
                anchors.centerIn: parent
                visible: row.leading === null
                name: row.iconName
                color: Theme.onSurfaceVariant
            }
            Loader {
                id: leadingLoader
                anchors.centerIn: parent
                sourceComponent: row.leading
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "settingsRowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                // The phone's width cuts long titles and descriptions: they wrap first.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: row.titleColor
                font.pixelSize: 16 * Theme.textScale
            }
            Text {
                objectName: "settingsRowSubtitle"
                visible: row.subtitle !== ""
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                font.pixelSize: 13.5 * Theme.textScale
            }
        }
        Text {
            objectName: "settingsRowValue"
            visible: row.value !== ""
            Layout.maximumWidth: 160
            text: row.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.primary
            font.pixelSize: 15 * Theme.textScale
        }
        RowLayout {
            id: trailingRow
            spacing: 0
            visible: children.length > 0
        }
    }
}
