// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// An image attachment: the decrypted local file as soon as it is there, else a box that fetches
// it (large files wait for the download button), shows the progress, or offers a retry.
Item {
    id: image

    property var attachment
    property AttachmentFiles files
    // The corners of the bubble the image touches; 0 where it is square.
    property real topLeft
    property real topRight
    property real bottomRight
    property real bottomLeft

    signal tapped()

    property int revision: 0
    readonly property var fileState: revision >= 0 && (files && attachment ? files.state(attachment.id) : ({status: "idle"}))
    readonly property string status: fileState.status
    readonly property bool decoded: picture.status === BubblePicture.Ready
    readonly property bool broken: status === "ready" && picture.status === BubblePicture.Error

    implicitHeight: decoded ? Math.max(80, Math.min(380, width * picture.pictureSize.height
                                                          / Math.max(1, picture.pictureSize.width)))
                  : broken || status === "failed" ? 120 : 200
    height: implicitHeight

    function start(ignoreSizeLimit) {
        if (files && attachment)
            files.fetch(attachment, ignoreSizeLimit)
    }

    Component.onCompleted: start(false)

    Connections {
        target: image.files
        function onChanged(attachmentId) {
            if (image.attachment && attachmentId === image.attachment.id)
                image.revision++
        }
    }

    Item {
        objectName: "imageWaiting"
        anchors.fill: parent
        visible: !image.decoded

        // Cut to the same corners as the picture.
        BubbleShape {
            anchors.fill: parent
            anchors.leftMargin: -leftMargin
            anchors.rightMargin: -rightMargin
            anchors.topMargin: -topMargin
            anchors.bottomMargin: -bottomMargin
            color: Qt.rgba(0, 0, 0, 0.12)
            topLeft: image.topLeft
            topRight: image.topRight
            bottomRight: image.bottomRight
            bottomLeft: image.bottomLeft
        }

        Rectangle {
            objectName: "imageDownload"
            visible: image.status === "idle"
            anchors.centerIn: parent
            width: 48
            height: 48
            radius: 24
            color: Qt.rgba(0, 0, 0, 0.45)
            Icon {
                anchors.centerIn: parent
                name: "download"
                size: 28
                color: "white"
            }
            TapHandler {
                objectName: "imageDownloadTap"
                onTapped: image.start(true)
            }
        }
        BubbleProgressRing {
            objectName: "imageProgress"
            visible: image.status === "loading" || (image.status === "ready" && picture.status === BubblePicture.Loading)
            anchors.centerIn: parent
            width: 36
            height: 36
            stroke: 3
            color: "white"
            value: image.fileState.total > 0 && image.status === "loading"
                   ? image.fileState.received / image.fileState.total : -1
            RotationAnimator on rotation {
                running: parent.visible && parent.value < 0
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
        Rectangle {
            objectName: "imageRetry"
            visible: image.status === "failed"
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.45)
            Icon {
                anchors.centerIn: parent
                name: "refresh"
                size: 26
                color: "white"
            }
            TapHandler {
                objectName: "imageRetryTap"
                onTapped: image.start(true)
            }
            HoverHandler { id: retryHover }
            ToolTip.visible: retryHover.hovered
            ToolTip.text: Tr.t("retry")
        }
        Icon {
            objectName: "imageBroken"
            visible: image.broken
            anchors.centerIn: parent
            name: "broken_image"
            size: 48
            color: Qt.rgba(1, 1, 1, 0.8)
        }
    }

    BubblePicture {
        id: picture
        objectName: "imagePicture"
        anchors.fill: parent
        visible: image.decoded
        path: image.status === "ready" ? image.fileState.path : ""
        topLeft: image.topLeft
        topRight: image.topRight
        bottomRight: image.bottomRight
        bottomLeft: image.bottomLeft

        TapHandler {
            objectName: "imageTap"
            onTapped: image.tapped()
        }
    }
}
