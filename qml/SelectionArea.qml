// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// Around the message list: a mouse drag over the messages selects them, and near the list's top
// or bottom edge each move scrolls it a step. The list holds still while the button is down.
MessageSelectionArea {
    id: area
    objectName: "selectionArea"

    required property MessageSelection selection
    // The ChatMessageList inside.
    property Item messageList: null

    function idAt(position) {
        return messageList.messageIdAt(messageList.mapFromItem(area, position.x, position.y).y)
    }

    onPressed: position => {
        if (!messageList)
            return
        messageList.holdStill(true)
        selection.press(position, idAt(position))
    }
    onMoved: position => {
        if (!messageList)
            return
        const offset = selection.move(position, idAt(position), position.y, height,
                                      messageList.scrollOffset(), messageList.scrollExtent())
        if (offset >= 0)
            messageList.scrollTo(offset)
    }
    onReleased: {
        selection.release()
        if (messageList)
            messageList.holdStill(false)
    }
}
