// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The theme's text field: filled, rounded, no underline; a ring in the primary colour while it has
// the keyboard focus. The light fill is almost the page's own colour, so a faint outline marks it
// out when it has none.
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
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.primary
                                        : Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g,
                                                  Theme.onSurfaceVariant.b, 0.3)
    }
}
