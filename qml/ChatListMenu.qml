// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The row menu of the chat list, one for the whole list: pin, archive, mute and, with unread
// messages, mark read. The chosen entry runs on the model with the chat as listed now.
Menu {
    id: menu
    objectName: "rowMenu"

    property var listModel: null
    property string chatId

    function show(model, id, item, x, y) {
        listModel = model
        chatId = id
        entries.model = model ? model.menuEntries(id) : []
        popup(item, x, y)
    }

    Instantiator {
        id: entries
        model: []
        delegate: MenuItem {
            required property var modelData
            objectName: "rowMenu_" + modelData.key
            text: Tr.t(modelData.label)
            height: 48
            onTriggered: {
                if (menu.listModel)
                    menu.listModel.runAction(menu.chatId, modelData.key)
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
