// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The reaction chips under a message: one per emoji in the order it first appeared, filled when
// the viewer chose it, tinted otherwise. A tap toggles the viewer's own reaction.
Item {
    id: reactions

    property var message
    property string meId
    // The bubble is drawn as own: the chips take its meta colour then.
    property bool mine

    signal reacted(string emoji)

    readonly property bool shown: !!message && message.deleted !== true
                                  && !!message.reactions && message.reactions.length > 0
    readonly property var groups: shown ? ReactionGroups.group(message.reactions, meId) : []
    readonly property color chipColor: mine ? Theme.chat.metaOut : Theme.primary
    readonly property real naturalWidth: {
        let total = 0
        for (let i = 0; i < chips.count; ++i) {
            const chip = chips.itemAt(i)
            if (chip)
                total += chip.width + (i > 0 ? 4 : 0)
        }
        return total
    }

    visible: shown
    implicitHeight: shown ? flow.height + 4 + 2 : 0
    height: implicitHeight

    Flow {
        id: flow
        y: 4
        width: parent.width
        spacing: 4

        Repeater {
            id: chips
            model: reactions.groups
            delegate: Rectangle {
                required property var modelData
                objectName: "reactionChip"
                readonly property bool own: modelData.mine
                width: label.implicitWidth + 16
                height: label.implicitHeight + 6
                radius: 14
                color: own ? reactions.chipColor : Qt.alpha(reactions.chipColor, 36 / 255)
                Text {
                    id: label
                    objectName: "reactionLabel"
                    anchors.centerIn: parent
                    text: modelData.emoji + " " + modelData.count
                    textFormat: Text.PlainText
                    color: parent.own ? "white" : reactions.chipColor
                    font.pixelSize: 13 * Theme.textScale
                    font.weight: 600
                }
                TapHandler {
                    onTapped: reactions.reacted(modelData.emoji)
                }
            }
        }
    }
}
