// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls

// A stack of pages: the one of each phase screen, and the one inside each adaptive dialog.
StackView {
    // Set on the stack inside an adaptive dialog: pages there show a close button.
    property bool inDialog: false
    // The dialog that holds this stack, when inDialog.
    property var dialog: null
    readonly property bool isPageStack: true

    // For the navigator, which cannot call the stack's own variadic functions.
    function pushPage(component, properties, onClosed) {
        const page = push(component, properties || {})
        if (page && typeof onClosed === "function")
            page.StackView.removed.connect(onClosed)
        return page
    }
    function popPage() {
        if (depth > 1)
            pop()
    }
    function popToFirst() {
        if (depth > 1)
            pop(get(0))
    }

    focus: true
    // Pages switch with a short fade.
    pushEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    pushExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }
    popEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    popExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }
}
