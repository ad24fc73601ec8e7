// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The screen of the phase, or the lock screen in its place. While locked the phase's screen is
// unloaded, and with it every page and popup it opened.
Item {
    id: root
    objectName: "root"

    readonly property bool showLock: App.locked && App.phase !== App.Loading
    readonly property Component phaseScreen: {
        switch (App.phase) {
        case App.Welcome: return welcome
        case App.LocalProfiles: return localProfiles
        case App.OnlineLogin: return login
        // Home stands only on a current repository; without one it is still loading.
        case App.Home: return App.hasRepo ? home : loading
        case App.Error: return error
        default: return loading
        }
    }

    Loader {
        id: screen
        objectName: "phaseScreen"
        anchors.fill: parent
        // The screen takes the keys from the start, before anything in it was clicked.
        focus: true
        sourceComponent: root.showLock ? lock : root.phaseScreen
    }

    // A new repository builds a new home screen with fresh state.
    Connections {
        target: App
        function onRepoChanged() {
            if (screen.sourceComponent === home) {
                screen.sourceComponent = undefined
                screen.sourceComponent = Qt.binding(() => root.showLock ? lock : root.phaseScreen)
            }
        }
    }

    Component { id: loading; LoadingPage {} }
    Component { id: error; ErrorPage {} }
    Component { id: welcome; PageStack { objectName: "screenStack"; initialItem: WelcomeScreen {} } }
    Component { id: localProfiles; PageStack { objectName: "screenStack"; initialItem: LocalProfilesScreen {} } }
    Component { id: login; PageStack { objectName: "screenStack"; initialItem: LoginScreen {} } }
    Component { id: lock; LockScreen {} }
    Component { id: home; PageStack { objectName: "screenStack"; initialItem: HomeScreen {} } }
}
