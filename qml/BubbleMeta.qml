// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The time of a message with its pin, edit and delivery marks. On the white chips over images
// and round notes every mark is white, except that a failed status keeps the error colour.
Row {
    id: meta

    property var message
    // Drawn as own: only then the delivery status shows.
    property bool mine
    property color color
    property color readColor

    readonly property string status: message && message.status ? message.status : "sent"
    readonly property string label: (message && message.editedAt && !message.deleted ? Tr.t("edited") + " " : "")
                                    + (message && message.createdAt ? Format.formatTime(message.createdAt) : "")
    // The room the meta takes after a text's last line: the label on one line, the pin and the
    // status icon with their gaps.
    readonly property real estimateWidth: labelMetrics.advanceWidth
                                          + (message && message.pinned ? 14 : 0) + (mine ? 19 : 0)

    spacing: 0
    height: Math.max(labelText.height, 16)

    TextMetrics {
        id: labelMetrics
        font.pixelSize: 12 * Theme.textScale
        text: meta.label
    }

    Icon {
        objectName: "metaPin"
        visible: meta.message ? meta.message.pinned === true : false
        anchors.verticalCenter: parent.verticalCenter
        name: "push_pin"
        size: 12
        color: meta.color
    }
    Item {
        visible: meta.message ? meta.message.pinned === true : false
        width: 2
        height: 1
    }
    Text {
        id: labelText
        objectName: "metaLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: meta.label
        textFormat: Text.PlainText
        color: meta.color
        font.pixelSize: 12 * Theme.textScale
        lineHeight: 1.2
    }
    Item {
        visible: meta.mine
        width: 3
        height: 1
    }
    Icon {
        objectName: "metaStatus"
        visible: meta.mine
        anchors.verticalCenter: parent.verticalCenter
        name: meta.status === "pending" ? "schedule"
            : meta.status === "failed" ? "error"
            : meta.status === "sent" ? "check" : "done_all"
        size: meta.status === "pending" ? 13 : meta.status === "failed" ? 15 : 16
        color: meta.status === "failed" ? Theme.error
             : meta.status === "read" ? meta.readColor : meta.color
    }
}
