// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A file in a bubble: a round icon of its kind (a download arrow while the file is not on
// disk), its name and size. The icon is chosen again whenever the files report a change.
Item {
    id: tile

    property var attachment
    property AttachmentFiles files
    property color accent
    property color titleColor
    property color metaColor

    signal tapped()

    // Read again on every change of this attachment's file.
    property int revision: 0
    readonly property bool onDisk: revision >= 0 && (files && attachment ? files.hasLocalFile(attachment) : false)
    readonly property string mime: attachment && attachment.mime ? String(attachment.mime) : ""
    readonly property string iconName: !onDisk ? "download"
                                     : mime.startsWith("video/") ? "play_arrow"
                                     : mime.startsWith("audio/") ? "music_note" : "document"
    readonly property var fileState: revision >= 0 && (files && attachment ? files.state(attachment.id) : ({status: "idle"}))
    readonly property real naturalWidth: 46 + 10 + Math.max(nameText.implicitWidth, sizeText.implicitWidth) + 4

    implicitHeight: 2 + 46 + 4
    height: implicitHeight

    Connections {
        target: tile.files
        function onChanged(attachmentId) {
            if (tile.attachment && attachmentId === tile.attachment.id)
                tile.revision++
        }
    }

    Rectangle {
        objectName: "fileTapArea"
        y: 2
        width: parent.width - 4
        height: 46
        radius: 8
        color: tapArea.pressed ? Qt.alpha(tile.accent, 0.12) : "transparent"

        Rectangle {
            id: circle
            width: 46
            height: 46
            radius: 23
            color: tile.accent
            Icon {
                objectName: "fileIcon"
                anchors.centerIn: parent
                visible: tile.fileState.status !== "loading"
                name: tile.iconName
                size: 26
                color: "white"
            }
            BubbleProgressRing {
                objectName: "fileProgress"
                anchors.centerIn: parent
                visible: tile.fileState.status === "loading"
                width: 30
                height: 30
                stroke: 3
                color: "white"
                value: tile.fileState.total > 0 ? tile.fileState.received / tile.fileState.total : -1
            }
        }
        Column {
            x: circle.width + 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x
            spacing: 2
            Text {
                id: nameText
                objectName: "fileName"
                width: parent.width
                text: tile.attachment ? tile.attachment.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.titleColor
                font.pixelSize: 15 * Theme.textScale
                font.weight: 600
            }
            Text {
                id: sizeText
                objectName: "fileSize"
                width: parent.width
                text: tile.attachment && tile.files ? tile.files.sizeText(tile.attachment.size) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.metaColor
                font.pixelSize: 13 * Theme.textScale
            }
        }
        TapHandler {
            id: tapArea
            onTapped: tile.tapped()
        }
    }
}
