// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// A video in a bubble: its first frame once the file is here, a play button (a download arrow
// while the file is still to be fetched) and its length (its size until then). A tap opens it;
// the tile itself never plays.
Item {
    id: tile

    property var attachment
    property AttachmentFiles files

    signal tapped()

    property int revision: 0
    readonly property bool onDisk: revision >= 0 && (files && attachment ? files.hasLocalFile(attachment) : false)
    readonly property string localPath: {
        if (!onDisk || !attachment)
            return ""
        if (attachment.localPath)
            return String(attachment.localPath)
        return files.state(attachment.id).path
    }
    readonly property bool initialised: poster.status === VideoPoster.Ready
    readonly property real naturalWidth: 280

    implicitWidth: 280
    implicitHeight: 2 + width / poster.tileAspect(poster.aspectRatio) + 4
    height: implicitHeight

    Connections {
        target: tile.files
        function onChanged(attachmentId) {
            if (tile.attachment && attachmentId === tile.attachment.id)
                tile.revision++
        }
    }

    // Black under the frame, and all there is before it.
    VideoPoster {
        id: poster
        objectName: "videoPoster"
        y: 2
        width: parent.width
        height: parent.height - 6
        radius: 10
        path: tile.localPath
    }
    Rectangle {
        anchors.centerIn: poster
        width: 54
        height: 54
        radius: 27
        color: Qt.rgba(0, 0, 0, 120 / 255)
        Icon {
            objectName: "videoIcon"
            anchors.centerIn: parent
            name: !tile.initialised && !tile.onDisk ? "download" : "play_arrow"
            size: 36
            color: "white"
        }
    }
    Rectangle {
        x: poster.x + 6
        y: poster.y + 6
        width: badge.implicitWidth + 12
        height: badge.implicitHeight + 4
        radius: 8
        color: Qt.rgba(0, 0, 0, 110 / 255)
        Text {
            id: badge
            objectName: "videoBadge"
            anchors.centerIn: parent
            text: tile.initialised ? MediaText.duration(poster.duration)
                                   : (tile.attachment && tile.files ? tile.files.sizeText(tile.attachment.size) : "")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12 * Theme.textScale
        }
    }
    TapHandler {
        objectName: "videoTap"
        onTapped: tile.tapped()
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
