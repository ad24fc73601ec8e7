// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Varnel.Ui

// A user's display name on one line, then the emoji status when there is one. The row is as
// wide as its content; when room is short the name is cut, never the badge.
RowLayout {
    id: row

    property var profile
    // The name's font; its pixel size is the base of the badge (15 when unset).
    property font font: Qt.font({pixelSize: 15 * Theme.textScale})
    property color color: Theme.onSurface

    readonly property real baseSize: font.pixelSize > 0 ? font.pixelSize : 15
    readonly property alias truncated: name.truncated

    spacing: 0

    Text {
        id: name
        objectName: "userNameText"
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        text: row.profile ? row.profile.displayName : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: row.font
        color: row.color
    }
    // The gap lives in an item of its own: RowLayout spacing would stay without a badge.
    Item {
        objectName: "userNameGap"
        visible: badge.shown
        Layout.preferredWidth: 4
        Layout.minimumWidth: 4
    }
    UserBadge {
        id: badge
        objectName: "userNameBadge"
        Layout.minimumWidth: implicitWidth
        profile: row.profile
        size: 0.95 * row.baseSize
    }
}
