// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// One user's profile, my own or another's: avatar, name with the emoji status, status line,
// user name (a tap copies it), about text; for another user the way to the direct chat and what
// it shares. "send_message" closes the page first, then hands the chat to selectChat (or, with
// none, to the home screen).
Page {
    id: page
    objectName: "profilePage"

    property string userId
    // function(chatId), or null.
    property var selectChat: null
    property QtObject repository: null
    readonly property alias profileState: pageState

    background: Rectangle { color: Theme.surface }
    header: AdaptiveAppBar {
        id: bar
        title: Tr.t(pageState.titleKey)
        ToolButton {
            objectName: "profileEdit"
            visible: pageState.own
            icon.source: "image://icon/edit/" + (bar.inDialog ? Theme.onSurfaceVariant : Theme.onBar)
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: Tr.t("edit")
            onClicked: {
                const stack = Navigator.stackOf(page)
                if (stack)
                    stack.pushPage(accountPage, {})
            }
        }
    }

    ProfileState {
        id: pageState
        userId: page.userId
        Component.onCompleted: if (page.repository) repository = page.repository
        onChatOpened: chatId => {
            const select = page.selectChat
            pageState.close()
            Navigator.close(page)
            if (typeof select === "function")
                select(chatId)
            else
                pageState.openInHome(chatId)
        }
    }
    StackView.onRemoved: pageState.close()

    // My own profile is edited on the settings' account page.
    Component {
        id: accountPage
        AccountPage { }
    }
    Component {
        id: galleryComponent
        AvatarGallery {}
    }

    BusyIndicator {
        objectName: "profileLoading"
        anchors.centerIn: parent
        visible: !pageState.loaded
        running: visible
    }

    Flickable {
        anchors.fill: parent
        visible: pageState.loaded
        contentHeight: column.implicitHeight
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Item { Layout.preferredHeight: 20 }
            Avatar {
                objectName: "profileAvatar"
                Layout.alignment: Qt.AlignHCenter
                size: 96
                seed: pageState.loaded ? pageState.profile.avatar.seed : ""
                label: pageState.loaded ? pageState.profile.avatar.label : ""
                imagePath: pageState.loaded ? pageState.profile.avatar.imagePath : ""
                MouseArea {
                    objectName: "profileAvatarTap"
                    anchors.fill: parent
                    enabled: pageState.avatarTappable
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: galleryComponent.createObject(page, {
                        repository: pageState.repository, userId: page.userId }).open()
                }
            }
            UserName {
                objectName: "profileName"
                // A row layout would fill the column (its name fills), and the name would sit left.
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                Layout.maximumWidth: column.width - 32
                profile: pageState.loaded ? pageState.profile : null
                font.pixelSize: 22 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "profileStatus"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2
                text: pageState.statusText
                textFormat: Text.PlainText
                color: Theme.primary
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.preferredHeight: Theme.dividerThickness
                color: Theme.divider
            }
            ProfilePageRow {
                objectName: "profileHandle"
                Layout.fillWidth: true
                visible: pageState.loaded && pageState.profile.handle !== ""
                title: pageState.loaded ? pageState.profile.handle : ""
                subtitle: Tr.t("username")
                titleColor: Theme.primary
                onClicked: pageState.copyHandle()
            }
            ProfilePageRow {
                objectName: "profileBio"
                Layout.fillWidth: true
                visible: pageState.loaded && pageState.profile.bio !== ""
                title: pageState.loaded ? pageState.profile.bio : ""
                subtitle: Tr.t("bio")
            }
            Rectangle {
                Layout.fillWidth: true
                visible: !pageState.own
                Layout.preferredHeight: Theme.dividerThickness
                color: Theme.divider
            }
            NewChatActionRow {
                objectName: "profileSendMessage"
                Layout.fillWidth: true
                visible: !pageState.own
                iconName: "chat"
                label: Tr.t("send_message")
                onClicked: pageState.sendMessage()
            }
            Loader {
                objectName: "profileShared"
                Layout.fillWidth: true
                Layout.preferredHeight: 360
                visible: active
                active: !pageState.own && pageState.sharedChatId !== ""
                sourceComponent: SharedMediaSection {
                    repository: pageState.repository
                    chatId: pageState.sharedChatId
                }
            }
        }
    }
}
