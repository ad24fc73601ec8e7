// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A user's emoji status alone; no room at all when there is none. The status comes from the
// peer, so it is plain text cut to its first character (one emoji with its modifiers).
Text {
    id: badge

    property var profile
    property real size: 15

    // True when the profile has an emoji status: callers keep room for a badge only then.
    function has(someProfile) {
        return UserBadges.has(someProfile)
    }

    readonly property bool shown: UserBadges.has(profile)

    visible: shown
    text: shown ? UserBadges.firstGrapheme(profile.emojiStatus) : ""
    textFormat: Text.PlainText
    font.pixelSize: 0.95 * size
    font.family: UserBadges.emojiFamily
    lineHeight: 1.1
    width: shown ? implicitWidth : 0
    height: shown ? implicitHeight : 0
}
