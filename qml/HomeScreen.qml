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
    // Until the screen has its width, neither layout is built: a width of 0 would build the whole
    // phone layout only to drop it for the wide one a moment later.
    readonly property bool laidOut: width > 0

    focus: true

    HomeState {
        id: screenState
        windowWidth: screen.width
        onChatPageRequested: chatId => screen.pushPage(chatPage, { chatId: chatId, openAtMessageId: screen.takeOpenAt(chatId) })
        onInfoPageRequested: chatId => screen.pushPage(infoPage, { chatId: chatId })
        onNoticeRequested: notice => screen.showNotice(notice)
        onSearchFieldFocusRequested: if (wideLoader.item) wideLoader.item.focusSearch()
        onNewChatRequested: screen.newChat()
        onSearchScreenRequested: query => screen.pushPage(searchPage, { initialQuery: query })
        onSettingsRequested: screen.pushSettings()
        onMyProfileRequested: screen.showProfile(screenState.meId)
        onContactsRequested: screen.showContacts()
        onScrollToTopRequested: if (phoneLoader.item) phoneLoader.item.scrollToTop()
        onUpdateCheckDue: Updates.autoCheck()
        onWhatsNewRequested: sinceVersion => screen.showWhatsNew(sinceVersion)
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
    // A 420-wide dialog in wide windows, a pushed page below.
    Component {
        id: aboutPage
        AboutPage { }
    }
    // Goes with the screen (a lock or another account); the update checks wait for its closing.
    Component {
        id: whatsNewDialog
        ChangelogWhatsNewDialog { }
    }
    function showWhatsNew(sinceVersion) {
        const dialog = whatsNewDialog.createObject(screen, { entries: Updates.changelog(sinceVersion) })
        dialog.closed.connect(screenState.whatsNewClosed)
        dialog.open()
    }
    function pushSettings() {
        return Navigator.show(screen, settingsHub, {}, 420)
    }
    function pickEmojiStatus() {
        const picker = emojiStatusPicker.createObject(screen, { requestId: -1, request: { hasStatus: drawerState.hasEmojiStatus } })
        picker.closed.connect(() => drawerState.applyEmojiStatus(picker.answer))
        picker.open()
    }
    // A chat opened from the message search opens at the chosen message.
    property var openAt: null
    function takeOpenAt(chatId) {
        const messageId = openAt && openAt.chatId === chatId ? openAt.messageId : ""
        openAt = null
        return messageId
    }
    function openAtMessage(chatId, messageId) {
        openAt = { chatId: chatId, messageId: messageId }
        screenState.open(chatId)
        if (openAt && wideLoader.item)
            wideLoader.item.revealMessage(chatId, takeOpenAt(chatId))
    }
    // The wide layout's new-chat dialog, the phone's new-message page; the chat chosen opens here.
    function newChat() {
        if (screenState.wide)
            newChatDialog.createObject(screen, { repository: screenState.repository }).open()
        else
            pushPage(newMessagePage, { repository: screenState.repository })
    }
    function showProfile(userId) {
        return Navigator.show(screen, profilePage, { userId: userId, selectChat: chatId => screenState.open(chatId) }, 400)
    }
    function showContacts() {
        return Navigator.show(screen, contactsPage, {
            selectChat: chatId => screenState.open(chatId),
            addContact: () => screen.newChat(),
        }, 400)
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
        ChatView {
            standalone: true
            selectChat: chatId => screenState.open(chatId)
            onInfoRequested: screen.pushPage(infoPage, { chatId: chatId })
        }
    }
    Component {
        id: searchPage
        SearchScreen {
            repository: screenState.repository
            onResultChosen: (chatId, messageId) => screen.openAtMessage(chatId, messageId)
        }
    }
    Component {
        id: infoPage
        ChatInfoPage {
            repository: screenState.repository
            onChatSelected: chatId => screenState.open(chatId)
        }
    }
    Component {
        id: settingsHub
        SettingsHub { }
    }
    Component {
        id: emojiStatusPicker
        EmojiStatusDialog { }
    }
    Component {
        id: newChatDialog
        NewChatDialog { onChatChosen: chatId => screenState.open(chatId) }
    }
    Component {
        id: newMessagePage
        NewMessagePage { onChatChosen: chatId => screenState.open(chatId) }
    }
    Component {
        id: profilePage
        ProfilePage { }
    }
    Component {
        id: contactsPage
        ContactsPage { }
    }
    Component {
        id: laterPage
        HomeLaterPage {
            onLeaveRequested: App.leaveCurrent()
            onLockRequested: App.lockNow()
        }
    }

    Keys.onPressed: event => {
        // The settings' shortcut also in narrow windows, where they open as a page.
        if (!screenState.wide && event.key === Qt.Key_Comma && (event.modifiers & Qt.ControlModifier)) {
            screenState.openSettings()
            event.accepted = true
            return
        }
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
        active: screen.laidOut && screenState.wide
        sourceComponent: HomeWide {
            home: screenState
            onMenuRequested: screen.openDrawer()
            onMediaPageRequested: (kind, path, name) => infoMedia.open(Navigator.stackOf(screen), kind, path, name)
        }
    }
    SharedMediaOpener { id: infoMedia }
    Loader {
        id: phoneLoader
        anchors.fill: parent
        active: screen.laidOut && !screenState.wide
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
        onEmojiStatusChosen: screen.pickEmojiStatus()
        onAboutChosen: Navigator.show(screen, aboutPage, {}, 460)
        onAccountChosen: key => drawerState.switchAccount(key)
        onAddAccountChosen: drawerState.addAccount()
        onSwitchProfileChosen: drawerState.switchProfile()
        onNightToggled: on => drawerState.toggleNight(on)
    }
}
