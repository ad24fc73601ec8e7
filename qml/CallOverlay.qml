// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The current call above everything, the lock screen included: the call screen over the whole
// window, or, minimised, the bar that the program's content makes room for. Every new call
// opens full screen.
Item {
    id: overlay
    objectName: "callOverlay"

    readonly property var call: Calls.current
    property bool minimized: false
    // What the content below gives up at its top.
    readonly property real barHeight: bar.visible ? bar.height : 0

    // The call of the screen: never null while a screen stands, so that its bindings never
    // see a call go away under them.
    property var _shown: null
    onCallChanged: {
        if (call === null || call === _shown)
            return
        minimized = false
        // A screen of its own for each call.
        screenLoader.active = false
        _shown = call
        screenLoader.active = Qt.binding(() => overlay.call !== null && overlay._shown !== null && !overlay.minimized)
    }
    Component.onCompleted: _shown = call

    CallBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: overlay.call !== null && overlay.minimized
        call: overlay._shown
        onTapped: overlay.minimized = false
    }

    Loader {
        id: screenLoader
        anchors.fill: parent
        active: overlay.call !== null && overlay._shown !== null && !overlay.minimized
        sourceComponent: CallScreen {
            call: overlay._shown
            canMinimize: call.state !== CallEnums.Incoming
            onMinimize: overlay.minimized = true
        }
    }
}
