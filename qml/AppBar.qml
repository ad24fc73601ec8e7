// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel.Ui

// The bar over a phase screen: a back button and the title, on the theme's bar colour. A page
// that is a place of its own (a phone tab) has nothing to go back to and shows no button.
ToolBar {
    id: bar
    property string title
    // The back button's tooltip; none when empty.
    property string backTip
    property bool backShown: true
    signal back()

    padding: 0
    implicitHeight: 56
    background: Rectangle { color: Theme.bar }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToolButton {
            objectName: "appBarBack"
            visible: bar.backShown
            icon.source: "image://icon/arrow_back/" + Theme.onBar
            Accessible.name: bar.backTip
            ToolTip.visible: hovered && bar.backTip !== ""
            ToolTip.text: bar.backTip
            onClicked: bar.back()
        }
        Label {
            objectName: "appBarTitle"
            Layout.fillWidth: true
            Layout.leftMargin: bar.backShown ? 8 : 16
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: bar.title
            color: Theme.onBar
            font.pixelSize: 19 * Theme.textScale
            font.weight: Font.DemiBold
        }
    }
}
