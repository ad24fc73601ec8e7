// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A user's display name on one line, then the emoji status when there is one. The row is as
// wide as its content; when room is short the name is cut, never the badge.
// Placed by hand, not by a RowLayout: a layout keeps the name's old width when its font changes
// after it is shown (a weight set by the caller), and cut short names.
Item {
    id: row

    property var profile
    // The name's font; its pixel size is the base of the badge (15 when unset).
    property font font: Qt.font({pixelSize: 15 * Theme.textScale})
    property color color: Theme.onSurface

    readonly property real baseSize: font.pixelSize > 0 ? font.pixelSize : 15
    readonly property alias truncated: name.truncated
    readonly property real badgeRoom: badge.shown ? gap.width + badge.implicitWidth : 0

    implicitWidth: name.implicitWidth + badgeRoom
    implicitHeight: Math.max(name.implicitHeight, badge.height)

    Text {
        id: name
        objectName: "userNameText"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, row.width - row.badgeRoom))
        text: row.profile ? row.profile.displayName : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: row.font
        color: row.color
    }
    Item {
        id: gap
        objectName: "userNameGap"
        visible: badge.shown
        x: name.width
        width: 4
    }
    UserBadge {
        id: badge
        objectName: "userNameBadge"
        x: name.width + gap.width
        anchors.verticalCenter: parent.verticalCenter
        profile: row.profile
        size: 0.95 * row.baseSize
    }
}
