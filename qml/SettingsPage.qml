// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The frame of every settings page: the adaptive app bar and a scrolling column of sections,
// centred and at most 680 wide, on a background that lets the sections stand out.
Rectangle {
    id: page
    objectName: "settingsPage"

    property string title
    // The sections, top to bottom.
    default property alias content: column.data
    // How far the page is scrolled; kept for tests and screenshots.
    property alias flickable: flick

    // Pushes a page onto the stack this page stands in: inside the adaptive dialog the dialog's,
    // elsewhere the window's. Gives the page.
    function push(component, properties) {
        const stack = Navigator.stackOf(page)
        return stack ? stack.pushPage(component, properties || {}) : null
    }
    // Closes this page; inside the dialog the whole dialog.
    function closePage() {
        Navigator.close(page)
    }

    color: Theme.dark ? "#0e1621" : "#f0f0f0"

    AdaptiveAppBar {
        id: bar
        objectName: "settingsAppBar"
        width: parent.width
        title: page.title
    }

    Flickable {
        id: flick
        objectName: "settingsFlick"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 10 + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            y: 10
            width: Math.min(flick.width, 680)
            x: (flick.width - width) / 2
            spacing: 0
        }
    }
}
