// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The group part of the chat information panel: rename (administrators), the members with
// their roles and the administrators' add and remove buttons, and leaving.
ColumnLayout {
    id: section
    objectName: "chatInfoMembers"

    required property ChatInfoState info

    function shows(entry) { return info.entries.indexOf(entry) >= 0 }

    spacing: 0

    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

    ChatInfoRow {
        objectName: "chatInfoRename"
        visible: section.shows("rename")
        iconName: "edit"
        title: Tr.t("rename_group")
        onClicked: section.info.rename()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 4
        Layout.preferredHeight: 48
        Label {
            objectName: "chatInfoMembersHeader"
            Layout.fillWidth: true
            text: Tr.t("members_count", { n: section.info.memberCount })
            textFormat: Text.PlainText
            color: Theme.primary
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.DemiBold
        }
        ToolButton {
            objectName: "chatInfoAddMembers"
            visible: section.shows("add_members")
            icon.source: "image://icon/person_add/" + Theme.primary
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("add_members")
            Accessible.name: Tr.t("add_members")
            onClicked: section.info.addMembers()
        }
    }

    Repeater {
        model: section.info.memberRows
        delegate: ItemDelegate {
            id: memberRow
            required property var modelData
            objectName: "chatInfoMember_" + modelData.userId
            Layout.fillWidth: true
            leftPadding: 16
            rightPadding: 4
            enabled: true
            hoverEnabled: modelData.tappable
            onClicked: if (modelData.tappable) section.info.openMember(modelData.userId)
            contentItem: RowLayout {
                spacing: 12
                Avatar {
                    size: 36
                    seed: memberRow.modelData.avatar.seed
                    label: memberRow.modelData.avatar.label
                    imagePath: memberRow.modelData.avatar.imagePath
                    icon: memberRow.modelData.avatar.icon
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        objectName: "memberTitle"
                        Layout.fillWidth: true
                        text: memberRow.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.pixelSize: 15 * Theme.textScale
                    }
                    Label {
                        objectName: "memberRole"
                        Layout.fillWidth: true
                        text: memberRow.modelData.role
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13 * Theme.textScale
                    }
                }
                ToolButton {
                    objectName: "memberRemove"
                    visible: memberRow.modelData.canRemove
                    icon.source: "image://icon/person_remove/" + Theme.onSurfaceVariant
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("remove_member")
                    Accessible.name: Tr.t("remove_member")
                    onClicked: section.info.removeMember(memberRow.modelData.userId)
                }
            }
        }
    }

    ChatInfoRow {
        objectName: "chatInfoLeave"
        iconName: "logout"
        title: Tr.t("leave_group")
        tint: Theme.error
        onClicked: section.info.leave()
    }
}
