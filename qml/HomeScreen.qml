// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The home screen of the current repository: the wide split view from 760 px, the phone layout
// below, the drawer, the drop target over the whole window and the in-app notice. The keys of
// the wide layout are taken here, after the focused item had its chance.
FocusScope {
    id: screen
    objectName: "homeScreen"

    property alias homeState: screenState
    property alias drawer: drawer
    property alias notice: notice

    focus: true

    HomeState {
        id: screenState
        windowWidth: screen.width
        onChatPageRequested: chatId => screen.pushPage(chatPage, { chatId: chatId })
        onInfoPageRequested: chatId => screen.pushLater("later_chat_info", "")
        onNoticeRequested: notice => screen.showNotice(notice)
        onSearchFieldFocusRequested: if (wideLoader.item) wideLoader.item.focusSearch()
        onNewChatRequested: screen.pushLater("later_new_chat", Tr.t("new_chat"))
        onSearchScreenRequested: query => screen.pushLater("later_search", Tr.t("search"))
        onSettingsRequested: screen.pushSettings()
        onMyProfileRequested: screen.pushLater("later_profile", Tr.t("my_profile"))
        onContactsRequested: screen.pushLater("later_contacts", Tr.t("contacts"))
        onScrollToTopRequested: if (phoneLoader.item) phoneLoader.item.scrollToTop()
    }
    DrawerState { id: drawerState }

    Component.onCompleted: Qt.callLater(screenState.afterFirstFrame)

    function pushPage(component, properties) {
        const stack = Navigator.stackOf(screen)
        if (stack)
            return stack.pushPage(component, properties || {})
        return null
    }
    function pushLater(later, title) {
        return pushPage(laterPage, { later: later, title: title })
    }
    function pushSettings() {
        return pushPage(laterPage, { later: "later_settings", title: Tr.t("settings"), withAccountActions: true })
    }
    function showNotice(value) {
        notice.showNotice({
            title: value.title,
            body: value.body,
            avatar: value.avatar,
            onTap: () => screenState.open(value.chatId),
        })
    }
    function openDrawer() {
        drawerState.refresh()
        drawer.open()
    }

    Component {
        id: chatPage
        ChatView { standalone: true }
    }
    Component {
        id: laterPage
        HomeLaterPage {
            onLeaveRequested: App.leaveCurrent()
            onLockRequested: App.lockNow()
        }
    }

    Keys.onPressed: event => {
        if (!screenState.wide)
            return
        if (screenState.handleKey(event.key, event.modifiers))
            event.accepted = true
    }
    Keys.onBackPressed: event => event.accepted = !screenState.requestBack()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        id: wideLoader
        anchors.fill: parent
        active: screenState.wide
        sourceComponent: HomeWide {
            home: screenState
            onMenuRequested: screen.openDrawer()
        }
    }
    Loader {
        id: phoneLoader
        anchors.fill: parent
        active: !screenState.wide
        sourceComponent: HomePhone {
            home: screenState
            meAvatar: drawerState.myAvatar
            onLeaveRequested: App.leaveCurrent()
            onLockRequested: App.lockNow()
        }
    }

    // The mouse's back button.
    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: screenState.requestBack()
    }

    DropArea {
        objectName: "homeDropArea"
        anchors.fill: parent
        enabled: screenState.wide
        onEntered: drag => {
            if (drag.hasUrls)
                screenState.dropping = true
        }
        onExited: screenState.dropping = false
        onDropped: drop => {
            screenState.dropping = false
            if (drop.hasUrls)
                screenState.drop(drop.urls)
        }
    }

    DropOverlay {
        anchors.fill: parent
        visible: screenState.dropping
    }

    SnackBar {
        id: notice
        objectName: "homeNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }

    MainDrawer {
        id: drawer
        me: ({ displayName: drawerState.myName })
        hasEmojiStatus: drawerState.hasEmojiStatus
        meAvatar: drawerState.myAvatar
        online: drawerState.onlineMode
        otherAccounts: drawerState.otherAccounts
        accounts: drawerState.accounts
        dark: drawerState.themeIsDark
        onSettingsChosen: screenState.openSettings()
        onSavedChosen: screenState.openSaved()
        onNewGroupChosen: screenState.newChat()
        onContactsChosen: screenState.openContacts()
        onMyProfileChosen: screenState.openMyProfile()
        onEmojiStatusChosen: screen.pushLater("later_emoji_status", Tr.t("set_emoji_status"))
        onAboutChosen: screen.pushLater("later_about", "Varnel")
        onAccountChosen: key => drawerState.switchAccount(key)
        onAddAccountChosen: drawerState.addAccount()
        onSwitchProfileChosen: drawerState.switchProfile()
        onNightToggled: on => drawerState.toggleNight(on)
    }
}
