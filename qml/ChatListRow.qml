// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// One chat of the home list: avatar with the online dot, the title line with its marks and the
// time, the preview line with the unread badge or the pin. Stateless: it shows its row of the
// chat list model and reports taps and menu choices.
Item {
    id: row
    objectName: "homeChat_" + chatId

    required property string chatId
    required property string title
    required property var avatar
    required property bool isGroup
    required property bool isSaved
    required property bool e2ee
    required property bool muted
    required property bool pinned
    required property int unread
    required property string badgeText
    required property var previewPieces
    required property string timeText
    required property string tick
    required property bool online
    required property bool selected
    // The phone list never shows a row selected.
    property bool selectable: true
    readonly property bool highlighted: selected && selectable
    // The model, for the styled preview.
    property var listModel: null

    signal tapped(string chatId)

    readonly property color background: highlighted ? Theme.primary : Theme.surface
    readonly property color titleColor: highlighted ? "white" : Theme.chat.title
    readonly property color secondaryColor: highlighted ? Qt.rgba(1, 1, 1, 0.7) : Theme.chat.subtitle
    readonly property color accentColor: highlighted ? "white" : Theme.primary
    readonly property color errorColor: highlighted ? "white" : Theme.error

    signal menuRequested(string chatId, Item item, real x, real y)

    height: 72

    Rectangle {
        anchors.fill: parent
        color: row.background
    }

    Avatar {
        id: avatarItem
        objectName: "rowAvatar"
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        size: 54
        seed: row.avatar ? row.avatar.seed : ""
        label: row.avatar ? row.avatar.label : ""
        imagePath: row.avatar ? row.avatar.imagePath : ""
        icon: row.avatar ? row.avatar.icon : ""

        Rectangle {
            objectName: "onlineDot"
            width: 15
            height: 15
            radius: 7.5
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 1
            color: Theme.chat.online
            border.width: 2.5
            border.color: row.background
            scale: row.online ? 1 : 0
            visible: scale > 0
            Behavior on scale { NumberAnimation { duration: 200 } }
        }
    }

    Item {
        id: column
        anchors.left: avatarItem.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Row {
            id: firstLine
            anchors.left: parent.left
            anchors.right: parent.right
            y: (parent.height - firstLine.height - 5 - secondLine.height) / 2
            height: 22
            spacing: 4

            Icon {
                objectName: "groupMark"
                visible: row.isGroup
                anchors.verticalCenter: parent.verticalCenter
                // Hidden marks load no picture: rows are reused while the list scrolls.
                name: visible ? "group" : ""
                size: 17
                color: row.titleColor
            }
            Icon {
                objectName: "lockMark"
                visible: row.e2ee && !row.isSaved
                anchors.verticalCenter: parent.verticalCenter
                name: visible ? "lock" : ""
                size: 14
                color: row.highlighted ? "white" : Theme.chat.online
            }
            Text {
                id: titleText
                objectName: "rowTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, firstLine.width - x - (mutedMark.visible ? mutedMark.width + 4 : 0)
                                - meta.width - 8)
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.titleColor
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Icon {
                id: mutedMark
                objectName: "mutedMark"
                visible: row.muted
                anchors.verticalCenter: parent.verticalCenter
                name: visible ? "volume_off" : ""
                size: 15
                color: row.secondaryColor
            }
        }

        Row {
            id: meta
            anchors.right: parent.right
            anchors.verticalCenter: firstLine.verticalCenter
            spacing: 3

            Icon {
                objectName: "rowTick"
                visible: row.tick !== "none" && row.tick !== ""
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                name: ({ clock: "schedule", single: "check", double: "done_all", doubleRead: "done_all",
                         error: "error" })[row.tick] || ""
                color: row.tick === "error" ? Theme.error
                     : row.tick === "clock" ? row.secondaryColor
                     : row.highlighted ? "white" : Theme.chat.readTick
            }
            Text {
                objectName: "rowTime"
                anchors.verticalCenter: parent.verticalCenter
                text: row.timeText
                textFormat: Text.PlainText
                color: row.secondaryColor
                font.pixelSize: 13 * Theme.textScale
            }
        }

        Item {
            id: secondLine
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: firstLine.bottom
            anchors.topMargin: 5
            height: 22

            Text {
                objectName: "rowPreview"
                anchors.left: parent.left
                anchors.right: trailing.left
                anchors.rightMargin: trailing.width > 0 ? 6 : 0
                anchors.verticalCenter: parent.verticalCenter
                // Each piece is escaped by the model before it is coloured.
                text: row.listModel ? row.listModel.styledPreview(row.previewPieces, row.accentColor.toString(),
                                                                  row.errorColor.toString()) : ""
                textFormat: Text.StyledText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.secondaryColor
                font.pixelSize: 15 * Theme.textScale
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: badge.visible ? badge.width : pin.visible ? pin.width : 0
                height: 22

                ChatListBadge {
                    id: badge
                    objectName: "homeUnread_" + row.chatId
                    visible: row.unread > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.badgeText
                    muted: row.muted
                }
                Icon {
                    id: pin
                    objectName: "pinMark"
                    visible: row.unread <= 0 && row.pinned
                    anchors.verticalCenter: parent.verticalCenter
                    name: visible ? "push_pin" : ""
                    size: 18
                    rotation: 0.75 * 180 / Math.PI
                    color: row.secondaryColor
                }
            }
        }

        Rectangle {
            objectName: "rowDivider"
            visible: !row.highlighted
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: -12
            anchors.bottom: parent.bottom
            height: 0.5
            color: Theme.divider
        }
    }

    TapHandler {
        onTapped: row.tapped(row.chatId)
        onLongPressed: row.menuRequested(row.chatId, row, point.pressPosition.x, point.pressPosition.y)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => row.menuRequested(row.chatId, row, eventPoint.pressPosition.x, eventPoint.pressPosition.y)
    }
}
