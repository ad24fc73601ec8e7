// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The user search field of the people dialogs and pages: a magnifier in front of the text.
FilledTextField {
    id: field
    property real iconSize: 22
    leftPadding: Theme.fieldPaddingHorizontal + iconSize + 8
    Icon {
        anchors.left: parent.left
        anchors.leftMargin: Theme.fieldPaddingHorizontal
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: field.iconSize
        color: Theme.onSurfaceVariant
    }
}
