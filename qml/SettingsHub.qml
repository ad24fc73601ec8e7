// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The settings hub: who I am, the accounts (or the local profile), every settings page, the
// language and the text size. A dialog of its own on wide windows, a page or the phone's tab
// otherwise; its pages stack where it stands.
SettingsPage {
    id: hub
    objectName: "settingsHub"
    title: Tr.t("settings")

    // Set by the phone layout: a tab is never closed.
    property bool inTab: false

    function closeHub() {
        if (!inTab)
            hub.closePage()
    }
    function pushLater(key, withAccountActions) {
        return hub.push(laterPage, { title: Tr.t(key), withAccountActions: withAccountActions === true })
    }
    function pushAccount() {
        return hub.push(accountPage, {})
    }

    SettingsHubState {
        id: hubState
        onCloseRequested: hub.closeHub()
    }

    Component {
        id: aboutPage
        AboutPage { }
    }
    Component {
        id: laterPage
        SettingsLaterPage { }
    }
    Component {
        id: accountPage
        AccountPage { }
    }
    Component {
        id: galleryComponent
        AvatarGallery { }
    }
    Component {
        id: notificationsPage
        NotificationsPage { }
    }
    Component {
        id: chatSettingsPage
        SettingsChat { }
    }
    Component {
        id: foldersPage
        FoldersPage { }
    }
    Component {
        id: privacyPage
        PrivacyPage { }
    }
    Component {
        id: devicesPage
        DevicesPage { }
    }
    Component {
        id: advancedPage
        AdvancedPage { }
    }
    Component {
        id: dataPage
        DataPage { }
    }

    // 1: the profile header.
    SettingsSection {
        visible: hubState.hasRepo
        ItemDelegate {
            id: header
            objectName: "settingsHeader"
            Layout.fillWidth: true
            padding: 16
            onClicked: hub.pushAccount()
            contentItem: RowLayout {
                spacing: 16
                Avatar {
                    id: headerAvatar
                    objectName: "settingsHeaderAvatar"
                    size: 72
                    Component.onCompleted: show(hubState.meAvatar)
                    Connections {
                        target: hubState
                        function onChanged() { headerAvatar.show(hubState.meAvatar) }
                    }
                    // Takes the press itself: the header behind it opens the account page.
                    MouseArea {
                        objectName: "settingsHeaderAvatarTap"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: galleryComponent.createObject(hub, { repository: hubState.repository, userId: hubState.me.id }).open()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    UserName {
                        objectName: "settingsHeaderName"
                        Layout.fillWidth: true
                        profile: hubState.me
                        font.pixelSize: 19 * Theme.textScale
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "settingsHeaderStatus"
                        Layout.fillWidth: true
                        text: hubState.statusKey ? Tr.t(hubState.statusKey) : ""
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Text {
                        objectName: "settingsHeaderUsername"
                        visible: hubState.usernameLine !== ""
                        Layout.fillWidth: true
                        text: hubState.usernameLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14 * Theme.textScale
                    }
                }
            }
        }
    }

    // 2a: local mode.
    SettingsSection {
        visible: hubState.hasRepo && !hubState.isOnline
        SettingsRow {
            objectName: "settingsRow_switch_profile"
            iconName: "switch_account"
            title: Tr.t("switch_profile")
            tappable: true
            onTapped: hubState.switchProfile()
        }
    }

    // 2b: the online accounts.
    SettingsSection {
        objectName: "settingsAccounts"
        visible: hubState.hasRepo && hubState.isOnline
        title: Tr.t("accounts")
        Repeater {
            model: hubState.accounts
            delegate: SettingsRow {
                id: accountRow
                objectName: "settingsAccount_" + model.key
                required property var model
                title: model.profile.displayName
                subtitle: model.usernameLine
                tappable: !model.isCurrent
                onTapped: hubState.switchAccount(model.key)
                leading: Component {
                    Avatar {
                        size: 36
                        Component.onCompleted: show(accountRow.model.avatar)
                    }
                }
                Icon {
                    objectName: "settingsAccountCurrent"
                    visible: accountRow.model.isCurrent
                    name: "check_circle"
                    color: Theme.primary
                }
            }
        }
        SettingsRow {
            objectName: "settingsRow_add_account"
            leading: Component {
                Icon { name: "add"; color: Theme.primary }
            }
            title: Tr.t("add_account")
            titleColor: Theme.primary
            tappable: true
            onTapped: hubState.addAccount()
        }
    }

    // 3: the pages.
    SettingsSection {
        visible: hubState.hasRepo
        SettingsRow {
            objectName: "settingsRow_my_account"
            iconName: "person"
            title: Tr.t("my_account")
            tappable: true
            onTapped: hub.pushAccount()
        }
        SettingsRow {
            objectName: "settingsRow_notifications_sounds"
            iconName: "notifications"
            title: Tr.t("notifications_sounds")
            tappable: true
            onTapped: hub.push(notificationsPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_privacy_security"
            iconName: "lock"
            title: Tr.t("privacy_security")
            tappable: true
            onTapped: hub.push(privacyPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_chat_settings"
            iconName: "chat"
            title: Tr.t("chat_settings")
            tappable: true
            onTapped: hub.push(chatSettingsPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_chat_folders"
            iconName: "folder"
            title: Tr.t("chat_folders")
            tappable: true
            onTapped: hub.push(foldersPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_devices"
            visible: hubState.showDevices
            iconName: "devices"
            title: Tr.t("devices")
            tappable: true
            onTapped: hub.push(devicesPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_advanced"
            iconName: "tune"
            title: Tr.t("advanced")
            tappable: true
            onTapped: hub.push(advancedPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_data_and_account"
            iconName: "storage"
            title: Tr.t("data_and_account")
            tappable: true
            onTapped: hub.push(dataPage, {})
        }
        SettingsRow {
            objectName: "settingsRow_language"
            iconName: "translate"
            title: Tr.t("language")
            value: hubState.languageLabel
            tappable: true
            onTapped: hubState.chooseLanguage()
        }
    }

    // 4: the text size.
    SettingsSection {
        visible: hubState.hasRepo
        SettingsSwitch {
            objectName: "settingsDefaultScale"
            iconName: "visibility"
            title: Tr.t("default_scale")
            checked: hubState.defaultScale
            onToggleRequested: on => hubState.setDefaultScale(on)
        }
        SettingsSlider {
            objectName: "settingsScaleSlider"
            visible: !hubState.defaultScale
            from: 0.8
            to: 1.6
            stepSize: 0.1
            value: hubState.textScale
            valueText: hubState.percentText
            onMoved: value => hubState.setTextScale(value)
        }
    }

    // 5: about.
    SettingsSection {
        visible: hubState.hasRepo
        SettingsRow {
            objectName: "settingsRow_about_app"
            iconName: "info"
            title: Tr.t("about_app", { app: "Varnel" })
            value: hubState.version
            tappable: true
            onTapped: hub.push(aboutPage, {})
        }
    }
}
