// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// The call's status line after a prefix; the running time moves once a second, and only this
// text is rebuilt for it.
Label {
    id: ticker

    required property var call
    property string prefix

    property int _tick: 0
    // Read again when it shows: a hidden ticker does not tick.
    text: {
        ticker._tick
        ticker.visible
        if (!ticker.call)
            return ""
        ticker.call.state
        ticker.call.reason
        return ticker.prefix + Calls.status(ticker.call)
    }
    textFormat: Text.PlainText
    color: "white"

    Timer {
        interval: 1000
        repeat: true
        running: ticker.visible && ticker.call !== null
        onTriggered: ticker._tick++
    }
}
