// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

Rectangle {
    objectName: "welcomeScreen"
    color: Theme.background
    Label { anchors.centerIn: parent; text: "WelcomeScreen" }
}
