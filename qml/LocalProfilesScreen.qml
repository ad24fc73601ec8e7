// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The profiles of local mode: act as one, create or delete one, or start from the demo data.
Rectangle {
    objectName: "localProfilesScreen"
    color: Theme.background

    LocalProfilesScreenState {
        id: profiles
        objectName: "localProfilesState"
    }

    AppBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        title: Tr.t("local_profiles")
        backTip: Tr.t("switch_mode")
        onBack: profiles.back()
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(560, flick.width - 32)
            x: (flick.width - width) / 2
            y: 24
            spacing: 12

            Rectangle {
                objectName: "localModeNotice"
                Layout.fillWidth: true
                implicitHeight: noticeRow.implicitHeight + 32
                radius: 12
                color: Theme.surface

                RowLayout {
                    id: noticeRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: "info"
                        color: Theme.primary
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: Tr.t("local_mode_notice")
                        color: Theme.onSurface
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }

            RowLayout {
                objectName: "unencryptedWarning"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: !profiles.encrypted
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignTop
                    name: "warning"
                    color: Theme.error
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: Tr.t("storage_not_encrypted")
                        color: Theme.error
                        font.pixelSize: 15 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: Tr.t("storage_not_encrypted_desc")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13 * Theme.textScale
                    }
                }
            }

            EmptyState {
                objectName: "noProfiles"
                Layout.fillWidth: true
                visible: profiles.profiles.length === 0
                icon: "people"
                title: Tr.t("no_profiles")
                subtitle: Tr.t("no_profiles_desc")
                Button {
                    objectName: "createDemo"
                    highlighted: true
                    text: Tr.t("create_demo")
                    onClicked: profiles.createDemo()
                }
            }

            // The cards stand in a Column of their own: a Repeater straight inside a Qt 6.4
            // layout leaves it a freed delegate when the model shrinks (a deleted profile).
            Column {
                id: cardColumn
                Layout.fillWidth: true
                visible: profiles.profiles.length > 0
                spacing: column.spacing

                Repeater {
                    objectName: "profileList"
                    model: profiles.profiles
                    delegate: ProfileCard {
                        required property var modelData
                        objectName: "profileCard_" + modelData.id
                        width: cardColumn.width
                        profile: modelData
                        onClicked: profiles.select(modelData.id)
                        onDeleteRequested: profiles.deleteProfile(modelData.id)
                    }
                }
            }

            Button {
                objectName: "newProfile"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                flat: true
                icon.source: "image://icon/person_add/" + Theme.primary
                text: Tr.t("new_profile")
                onClicked: profiles.newProfile()
            }
        }
    }
}
