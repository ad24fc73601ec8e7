// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The menu of one message: the six quick reactions first, then its actions. A right click opens
// it as a popup at the pointer; a touch opens it as a sheet from the bottom edge. Either gives
// back one value: an action key, or "react:" and the emoji.
Item {
    id: root

    property string messageId
    property var actions: []
    property var reactions: []
    signal chosen(string messageId, string value)

    function show(messageId, actions, reactions, globalPosition, longPress) {
        root.messageId = messageId
        root.actions = actions
        root.reactions = reactions
        if (longPress) {
            sheet.open()
        } else {
            const at = Overlay.overlay.mapFromGlobal(globalPosition.x, globalPosition.y)
            popup.popup(Overlay.overlay, at.x, at.y)
        }
    }
    function pick(value) {
        popup.close()
        sheet.close()
        root.chosen(root.messageId, value)
    }

    Menu {
        id: popup
        objectName: "messageMenu"
        parent: Overlay.overlay
        // The reactions in one row, whatever the labels need.
        width: Math.max(implicitWidth, reactionRow.implicitWidth + leftPadding + rightPadding + 16)

        // Not an entry of its own: only its buttons take a click.
        Item {
            objectName: "messageMenuReactions"
            width: popup.availableWidth
            implicitWidth: reactionRow.implicitWidth + 16
            height: 48
            Row {
                id: reactionRow
                anchors.centerIn: parent
                Repeater {
                    model: root.reactions
                    ToolButton {
                        required property string modelData
                        objectName: "menuReaction_" + modelData
                        width: 40
                        focusPolicy: Qt.NoFocus
                        text: modelData
                        font.family: UserBadges.emojiFamily
                        font.pixelSize: 22
                        onClicked: root.pick("react:" + modelData)
                    }
                }
            }
        }
        Repeater {
            model: root.actions
            MenuItem {
                required property var modelData
                objectName: "messageMenu_" + modelData.key
                height: 48
                text: modelData.label
                icon.source: "image://icon/" + modelData.icon + "/" + Theme.onSurface
                icon.width: 20
                icon.height: 20
                onTriggered: root.pick(modelData.key)
            }
        }
    }

    Drawer {
        id: sheet
        objectName: "messageSheet"
        parent: Overlay.overlay
        edge: Qt.BottomEdge
        width: parent ? parent.width : 0
        height: Math.min(sheetColumn.implicitHeight + 16, parent ? parent.height * 0.8 : 400)
        modal: true

        ColumnLayout {
            id: sheetColumn
            anchors { left: parent.left; right: parent.right; top: parent.top }
            spacing: 0

            // The drag handle.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                Layout.bottomMargin: 4
                width: 32
                height: 4
                radius: 2
                color: Theme.outlineVariant
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Repeater {
                    model: root.reactions
                    ToolButton {
                        required property string modelData
                        objectName: "sheetReaction_" + modelData
                        Layout.fillWidth: true
                        text: modelData
                        font.family: UserBadges.emojiFamily
                        font.pixelSize: 26
                        onClicked: root.pick("react:" + modelData)
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                height: Theme.dividerThickness
                color: Theme.outlineVariant
            }
            Repeater {
                model: root.actions
                ItemDelegate {
                    required property var modelData
                    objectName: "messageSheet_" + modelData.key
                    Layout.fillWidth: true
                    height: 48
                    text: modelData.label
                    icon.source: "image://icon/" + modelData.icon + "/" + Theme.onSurfaceVariant
                    icon.width: 22
                    icon.height: 22
                    onClicked: root.pick(modelData.key)
                }
            }
        }
    }
}
