// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The theme's text field: filled, rounded, no underline; a thin ring in the primary colour while it
// has the keyboard focus.
TextField {
    id: field
    leftPadding: Theme.fieldPaddingHorizontal
    rightPadding: Theme.fieldPaddingHorizontal
    topPadding: Theme.fieldPaddingVertical
    bottomPadding: Theme.fieldPaddingVertical
    color: Theme.onSurface
    placeholderTextColor: Theme.onSurfaceVariant
    selectionColor: Theme.primary
    selectedTextColor: Theme.onPrimary
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 16 * Theme.textScale
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: field.contentHeight + field.topPadding + field.bottomPadding
        radius: Theme.fieldRadius
        color: Theme.fieldFill
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.primary
    }
}
