// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// One message row of the chat: the selection circle, the group avatar column, the highlight and
// selection background, swipe to reply, the taps and presses, and the bubble with its contents.
// The list's delegate sets every field and reacts to the signals; nothing here reaches the
// repository except through `files` and `previews`.
Item {
    id: bubble

    property var message
    property bool isMine
    property bool showName
    property var sender
    property var replyTo
    property string replyName
    property string forwardedName
    property string meId
    property bool firstInRun
    property bool lastInRun
    property bool isGroup
    property bool highlighted
    property bool savedFlat
    property bool selecting
    property bool selected
    property bool canLongPress
    property bool canSwipeReply
    property bool canTapReply
    property AttachmentFiles files
    property LinkPreviews previews
    property real maxBubbleWidth: 480

    signal toggled()
    signal longPressed()
    signal menuRequested(point globalPosition, bool longPress)
    signal reacted(string emoji)
    signal openAttachment(var attachment)
    signal swipeReply()
    signal tapReply()
    signal avatarTapped()
    signal mentionTapped(string username)

    // Own messages stand on the right in the outgoing colours, except in the flat saved view.
    readonly property bool drawnAsOwn: isMine && !savedFlat
    readonly property bool deleted: message ? message.deleted === true : false
    readonly property var chatColors: Theme.chat
    readonly property color bubbleColor: drawnAsOwn ? chatColors.bubbleOut : chatColors.bubbleIn
    readonly property color textColor: drawnAsOwn ? chatColors.textOut : chatColors.textIn
    readonly property color metaColor: drawnAsOwn ? chatColors.metaOut : chatColors.metaIn
    readonly property color accentColor: drawnAsOwn ? chatColors.metaOut : Theme.primary
    readonly property color linkColor: drawnAsOwn ? chatColors.linkOut : chatColors.linkIn

    // The swipe's offset (-80..0) and whether a release now replies.
    property real drag: 0
    property bool armed: false
    readonly property bool swipeEnabled: canSwipeReply && !deleted && !selecting

    implicitWidth: 360
    implicitHeight: frame.height

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        color: bubble.selected ? Qt.alpha(Theme.primary, 45 / 255)
             : bubble.highlighted ? Qt.alpha(bubble.chatColors.bubbleOut, 90 / 255)
             : "transparent"
        Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.Linear } }
    }

    // The parts a row shows only at times are made only then: every item a row makes costs
    // while the list builds rows during a flick, and its garbage more later.
    Loader {
        active: bubble.drag !== 0
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Rectangle {
        objectName: "replyHint"
        width: 32
        height: 32
        radius: 16
        color: bubble.chatColors.serviceBg
        opacity: Math.min(Math.abs(bubble.drag) / BubbleFrame.swipeArm, 1)
        Icon {
            anchors.centerIn: parent
            name: "reply"
            size: 18
            color: "white"
        }
        }
    }

    Item {
        id: frame
        objectName: "rowFrame"
        width: parent.width
        height: content.height + topPadding + bottomPadding
        readonly property real topPadding: bubble.firstInRun ? 4 : 1
        readonly property real bottomPadding: bubble.lastInRun ? 3 : 1
        // The row, not its background, follows the finger.
        x: bubble.drag / Math.max(bubble.Window.width, 1) * width
        Behavior on x {
            enabled: bubble.drag === 0
            NumberAnimation { duration: 180; easing.type: Easing.Linear }
        }

        Item {
            id: content
            x: 8
            y: frame.topPadding
            width: frame.width - 16
            height: Math.max(body.height, circle.visible ? circle.height + 6 : 0,
                             avatarColumn.visible ? avatarColumn.height : 0)

            readonly property real leading: (circle.visible ? circle.width + 8 : 0)
                                           + (avatarColumn.visible ? avatarColumn.width + 6 : 0)

            Loader {
                id: circle
                active: bubble.selecting
                visible: active
                y: content.height - height - 6
                sourceComponent: Rectangle {
                objectName: "selectionCircle"
                width: 22
                height: 22
                radius: 11
                color: bubble.selected ? Theme.primary : "transparent"
                border.width: 2
                border.color: bubble.selected ? Theme.primary : bubble.chatColors.metaIn
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.Linear } }
                Behavior on border.color { ColorAnimation { duration: 120; easing.type: Easing.Linear } }
                Icon {
                    anchors.centerIn: parent
                    visible: bubble.selected
                    name: "check"
                    size: 15
                    color: "white"
                }
                }
            }

            Loader {
                id: avatarColumn
                active: bubble.isGroup && !bubble.drawnAsOwn
                visible: active
                x: circle.visible ? circle.width + 8 : 0
                y: content.height - height
                sourceComponent: Item {
                objectName: "avatarColumn"
                width: 34
                height: 34

                Avatar {
                    objectName: "senderAvatar"
                    visible: bubble.lastInRun && bubble.sender !== undefined && bubble.sender !== null
                    size: 34
                    seed: bubble.sender ? bubble.sender.id : ""
                    label: bubble.sender ? bubble.sender.initials : ""
                    imagePath: bubble.sender && bubble.sender.avatarPath ? bubble.sender.avatarPath : ""

                    TapHandler {
                        onTapped: bubble.avatarTapped()
                    }
                }
                }
            }

            BubbleBody {
                id: body
                objectName: "bubbleBody"
                row: bubble
                availableWidth: content.width - content.leading
                x: bubble.drawnAsOwn ? content.width - width : content.leading
                y: content.height - height
            }
        }
    }

    // Any pointer, on the whole row. Passive where it can be, so the list's own drags still work.
    TapHandler {
        objectName: "secondaryTap"
        // Touch has no buttons, so without this every finger would count as the right one.
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        acceptedButtons: Qt.RightButton
        gesturePolicy: TapHandler.WithinBounds
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onPressedChanged: if (pressed) bubble.menuRequested(bubble.mapToGlobal(point.position), false)
    }
    TapHandler {
        objectName: "primaryTap"
        acceptedButtons: Qt.LeftButton
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        longPressThreshold: 0.5
        onTapped: function(eventPoint) {
            if (bubble.selecting)
                bubble.toggled()
            else if (eventPoint.device.type !== PointerDevice.Mouse)
                bubble.menuRequested(bubble.mapToGlobal(eventPoint.position), true)
        }
        onLongPressed: {
            if (bubble.canLongPress && point.device.type !== PointerDevice.Mouse)
                bubble.longPressed()
        }
    }
    DragHandler {
        objectName: "swipeDrag"
        target: null
        enabled: bubble.swipeEnabled
        xAxis.enabled: true
        yAxis.enabled: false
        acceptedDevices: PointerDevice.TouchScreen | PointerDevice.Stylus
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        property real last: 0
        onActiveChanged: {
            if (active) {
                last = 0
                return
            }
            const reply = bubble.armed && bubble.canSwipeReply
            bubble.drag = 0
            bubble.armed = false
            if (reply)
                bubble.swipeReply()
        }
        onTranslationChanged: {
            if (!active)
                return
            const step = BubbleFrame.dragBy(bubble.drag, bubble.armed, translation.x - last)
            last = translation.x
            bubble.drag = step.drag
            bubble.armed = step.armed
        }
    }
}
