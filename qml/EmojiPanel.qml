// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The emoji picker: the current category's emoji in a lazily built grid over a divider and the
// seven category buttons. It only reports the choice and never closes itself; every panel
// starts on the first category.
ColumnLayout {
    id: panel
    objectName: "emojiPanel"

    signal selected(string emoji)
    property int category: 0
    readonly property int columns: EmojiCatalog.columns(width)

    implicitHeight: 290
    height: 290
    spacing: 0

    GridView {
        id: grid
        objectName: "emojiGrid"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: 290 - 1 - 44 - 12
        Layout.margins: 6
        clip: true
        cellWidth: width / panel.columns
        cellHeight: cellWidth
        model: EmojiCatalog.items(panel.category)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }
        delegate: Item {
            required property string modelData
            required property int index
            objectName: "emojiCell"
            width: grid.cellWidth
            height: grid.cellHeight
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Theme.onSurface
                opacity: tap.pressed ? 0.12 : (hover.hovered ? 0.06 : 0)
            }
            Text {
                anchors.centerIn: parent
                text: modelData
                textFormat: Text.PlainText
                // The colour font first: the text font draws some emoji in outline.
                font.family: UserBadges.emojiFamily
                font.pixelSize: 26
            }
            HoverHandler { id: hover }
            TapHandler {
                id: tap
                onTapped: panel.selected(modelData)
            }
        }
    }
    Rectangle {
        objectName: "emojiDivider"
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.divider
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.preferredHeight: 44
        Layout.maximumHeight: 44
        spacing: 0
        Repeater {
            model: EmojiCatalog.icons
            ToolButton {
                id: categoryButton
                required property string modelData
                required property int index
                objectName: "emojiCategory" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property color iconColour: index === panel.category ? Theme.primary : Theme.onSurfaceVariant
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: modelData
                        color: categoryButton.iconColour
                    }
                }
                onClicked: panel.category = index
            }
        }
    }
}
