// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// My account: the photo with its menu, the name, the bio, the user name (online) and the emoji
// status. Without a current repository the page stays empty.
SettingsPage {
    id: page
    objectName: "accountPage"
    title: Tr.t("my_account")

    AccountPageState {
        id: account
        onViewPhotosRequested: galleryComponent.createObject(page, { repository: account.repository, userId: account.me.id }).open()
        onChanged: photo.show(account.meAvatar)
    }
    Component {
        id: galleryComponent
        AvatarGallery { }
    }

    // The header: the photo with its add-photo badge, the name, "set_photo".
    SettingsSection {
        visible: account.hasRepo
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            // Filling the width lets the column grow past its widest child, so the rest centres.
            Item { implicitHeight: 20; Layout.fillWidth: true }
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 104
                implicitHeight: 104
                Avatar {
                    id: photo
                    objectName: "accountAvatar"
                    size: 104
                    Component.onCompleted: show(account.meAvatar)
                }
                Rectangle {
                    objectName: "accountPhotoBadge"
                    width: 36
                    height: 36
                    radius: 18
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    color: Theme.primary
                    Icon {
                        anchors.centerIn: parent
                        name: "add_a_photo"
                        size: 18
                        color: "white"
                    }
                }
                MouseArea {
                    objectName: "accountPhotoTap"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: account.photo()
                }
            }
            Item { implicitHeight: 10 }
            UserName {
                objectName: "accountName"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width - 32
                profile: account.me
                font.pixelSize: 20 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Button {
                objectName: "accountSetPhoto"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: Tr.t("set_photo")
                onClicked: account.photo()
            }
        }
    }

    SettingsSection {
        visible: account.hasRepo
        SettingsRow {
            objectName: "accountDisplayName"
            title: account.me.displayName || ""
            subtitle: Tr.t("display_name")
            tappable: true
            onTapped: account.editDisplayName()
        }
        SettingsRow {
            objectName: "accountUsername"
            visible: account.isOnline
            title: "@" + (account.me.username || "")
            subtitle: Tr.t("username")
        }
        SettingsRow {
            objectName: "accountBio"
            title: account.me.bio ? account.me.bio : Tr.t("bio_hint")
            subtitle: Tr.t("bio")
            tappable: true
            onTapped: account.editBio()
        }
        SettingsRow {
            objectName: "accountEmojiStatus"
            title: Tr.t(account.emojiRowTitleKey)
            subtitle: Tr.t("emoji_status_desc")
            leading: account.hasEmojiStatus ? emojiLeading : smileLeading
            tappable: true
            onTapped: account.chooseEmojiStatus()
        }
    }
    Component {
        id: emojiLeading
        Text {
            objectName: "accountEmojiLeading"
            text: account.me.emojiStatus || ""
            textFormat: Text.PlainText
            font.pixelSize: 22 * Theme.textScale
        }
    }
    Component {
        id: smileLeading
        Icon { name: "mood"; color: Theme.onSurfaceVariant }
    }
}
