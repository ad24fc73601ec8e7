// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The user picker a C++ flow awaits: search, chips of the picked users, tick rows. "done" answers
// the picked ids in pick order (none is an answer too); cancel and dismissal answer nothing.
RequestDialog {
    id: dialog
    objectName: "pickUsersDialog"
    width: 420 + leftPadding + rightPadding

    PickUsersState {
        id: picker
        Component.onCompleted: {
            search.exclude = dialog.request.exclude || []
            search.repository = dialog.request.repository || null
        }
    }
    onOpened: field.forceActiveFocus()
    onClosed: picker.search.close()

    // A layout takes its implicit size from its children: the fixed content size sits outside it.
    contentItem: Item {
        implicitWidth: 420
        implicitHeight: 420
        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            NewChatSearchField {
                id: field
                objectName: "pickUsersField"
                Layout.fillWidth: true
                placeholderText: Tr.t("search_users_local")
                onTextChanged: picker.search.setText(text)
            }
            Flow {
                objectName: "pickUsersChips"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: picker.chips.length > 0
                spacing: 6
                // Qt 6.4's Flow has one spacing; the 4 px between lines come from the chips' margins.
                Repeater {
                    model: picker.chips
                    delegate: PickUsersChip {
                        required property var modelData
                        objectName: "pickUsersChip_" + modelData.id
                        label: modelData.displayName
                        onRemoveClicked: picker.remove(modelData.id)
                    }
                }
            }
            ListView {
                objectName: "pickUsersList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8
                clip: true
                model: picker.rows
                delegate: NewChatPersonRow {
                    id: entry
                    required property var modelData
                    objectName: "pickUser_" + modelData.id
                    width: ListView.view.width
                    person: modelData
                    avatarSize: 36
                    trailingSpace: 40
                    onClicked: picker.toggle(modelData.id)
                    CheckBox {
                        objectName: "pickUserTick"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        checked: entry.modelData.picked
                        onClicked: picker.toggle(entry.modelData.id)
                    }
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "pickUsersCancel"
            flat: true
            text: Tr.t("cancel")
            onClicked: dialog.close()
        }
        Button {
            objectName: "pickUsersDone"
            highlighted: true
            text: Tr.t("done")
            onClicked: { dialog.answer = picker.pickedIds; dialog.close() }
        }
    }
}
