// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The details of one chat and the actions on the chat as a whole. It does not know whether it
// stands beside the chat or on a page of its own: its owner closes it on closeRequested.
Rectangle {
    id: panel
    objectName: "chatInfoPanel"

    property QtObject repository
    property string chatId
    readonly property alias infoState: panelState
    signal closeRequested()
    signal chatSelected(string chatId)
    // A picture or a video of the shared section to show on a page of its own.
    signal mediaPageRequested(string page, string path, string name)

    function shows(entry) { return panelState.entries.indexOf(entry) >= 0 }

    color: Theme.surface

    ChatInfoState {
        id: panelState
        repository: panel.repository
        chatId: panel.chatId
        onCloseRequested: panel.closeRequested()
        onChatSelected: chatId => panel.chatSelected(chatId)
    }

    BusyIndicator {
        objectName: "chatInfoLoading"
        anchors.centerIn: parent
        visible: !panelState.loaded
        running: visible
    }

    Flickable {
        id: flick
        objectName: "chatInfoFlick"
        anchors.fill: parent
        visible: panelState.loaded
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 0

            RowLayout {
                objectName: "chatInfoHeader"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                spacing: 0
                ToolButton {
                    objectName: "chatInfoClose"
                    icon.source: "image://icon/close/" + Theme.onSurfaceVariant
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("close")
                    Accessible.name: Tr.t("close")
                    onClicked: panel.closeRequested()
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    text: Tr.t("chat_info")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 18 * Theme.textScale
                    font.weight: Font.DemiBold
                }
            }

            Avatar {
                id: avatar
                objectName: "chatInfoAvatar"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                size: 84
                seed: panelState.avatar.seed
                label: panelState.avatar.label
                imagePath: panelState.avatar.imagePath
                icon: panelState.avatar.icon
                MouseArea {
                    anchors.fill: parent
                    enabled: panelState.hasPeer
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: galleryComponent.createObject(panel, { repository: panel.repository, userId: panelState.peerId }).open()
                }
            }
            Component {
                id: galleryComponent
                AvatarGallery {}
            }

            Label {
                objectName: "chatInfoTitle"
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: panelState.title
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 22 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "chatInfoUsername"
                Layout.fillWidth: true
                visible: panel.shows("username")
                horizontalAlignment: Text.AlignHCenter
                text: panelState.username
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                font.pixelSize: 14 * Theme.textScale
            }
            Label {
                objectName: "chatInfoBio"
                Layout.fillWidth: true
                Layout.margins: 12
                visible: panel.shows("bio")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: panelState.bio
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 14 * Theme.textScale
            }

            Rectangle {
                objectName: "chatInfoSecurity"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.preferredHeight: securityRow.implicitHeight + 24
                radius: 12
                color: Theme.scheme.surfaceContainerHigh.a > 0 ? Theme.scheme.surfaceContainerHigh : Theme.surface
                RowLayout {
                    id: securityRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: panelState.securityCard.icon || "lock"
                        color: Theme.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "chatInfoSecurityTitle"
                            Layout.fillWidth: true
                            text: panelState.securityCard.title || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font.pixelSize: 15 * Theme.textScale
                            font.weight: Font.DemiBold
                        }
                        Label {
                            Layout.fillWidth: true
                            text: panelState.securityCard.text || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 13 * Theme.textScale
                        }
                    }
                }
            }

            ChatInfoRow {
                objectName: "chatInfoSafety"
                visible: panel.shows("safety")
                iconName: "verified_user"
                title: Tr.t("safety_numbers")
                subtitle: Tr.t("safety_numbers_desc")
                onClicked: safetyComponent.createObject(Overlay.overlay, { repository: panel.repository,
                                                                           peerId: panelState.peerId,
                                                                           peerName: panelState.peerName }).open()
            }
            Component {
                id: safetyComponent
                SafetyNumbersDialog {}
            }

            Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; height: 1; color: Theme.divider }

            // The switches show the chat as loaded: a click asks the repository, the reload moves them.
            ChatInfoSwitch {
                objectName: "chatInfoMute"
                iconName: "notifications_off"
                title: Tr.t("mute")
                checked: panelState.muted
                onClicked: panelState.setMuted(!panelState.muted)
            }
            ChatInfoSwitch {
                objectName: "chatInfoPin"
                iconName: "push_pin"
                title: Tr.t("pin_chat")
                checked: panelState.pinned
                onClicked: panelState.setPinned(!panelState.pinned)
            }
            ChatInfoSwitch {
                objectName: "chatInfoArchive"
                iconName: "archive"
                title: Tr.t("to_archive")
                checked: panelState.archived
                onClicked: panelState.setArchived(!panelState.archived)
            }

            ChatInfoMembers {
                Layout.fillWidth: true
                visible: panelState.isGroup
                info: panelState
            }

            SharedMediaSection {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                repository: panel.repository
                chatId: panel.chatId
                onPageRequested: (kind, path, name) => panel.mediaPageRequested(kind, path, name)
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
