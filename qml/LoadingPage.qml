// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

Rectangle {
    objectName: "loadingPage"
    color: Theme.background

    BusyIndicator {
        anchors.centerIn: parent
        running: true
    }
}
