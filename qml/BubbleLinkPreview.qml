// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Varnel.Ui

// The preview of a message's first link: site, title, description and picture on a tinted box.
// It takes no room until a preview arrives, nor when there is none; a preview with nothing in
// it still shows its empty box. Another URL (the message was edited) asks again.
Item {
    id: card

    property string url
    property LinkPreviews previews
    property color accent
    property color textColor

    property int revision: 0
    readonly property var preview: {
        revision
        return previews && url !== "" ? previews.preview(url) : undefined
    }
    readonly property bool shown: preview !== undefined && preview !== null
    readonly property real naturalWidth: shown ? 3 + 8 + Math.max(site.implicitWidth, title.implicitWidth,
                                                                  description.implicitWidth) + 8 : 0

    visible: shown
    implicitHeight: shown ? box.height + 4 + 2 : 0
    height: implicitHeight

    onUrlChanged: ask()
    onPreviewsChanged: ask()
    Component.onCompleted: ask()

    function ask() {
        if (previews && url !== "")
            previews.fetch(url)
        revision++
    }

    Connections {
        target: card.previews
        function onReady(readyUrl) {
            if (readyUrl === card.url)
                card.revision++
        }
    }

    Rectangle {
        id: box
        objectName: "previewBox"
        y: 4
        width: parent.width
        height: column.height + 5 + 6
        radius: 6
        color: Qt.alpha(card.accent, 26 / 255)
        clip: true

        Rectangle {
            width: 3
            height: parent.height
            color: card.accent
        }
        Column {
            id: column
            x: 3 + 8
            y: 5
            width: parent.width - x - 8
            Text {
                id: site
                objectName: "previewSite"
                visible: card.shown && card.preview.siteName !== ""
                width: parent.width
                text: card.shown ? card.preview.siteName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.accent
                font.pixelSize: 13.5 * Theme.textScale
                font.weight: 600
            }
            Text {
                id: title
                objectName: "previewTitle"
                visible: card.shown && card.preview.title !== ""
                width: parent.width
                text: card.shown ? card.preview.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                color: card.textColor
                font.pixelSize: 14 * Theme.textScale
                font.weight: 600
            }
            Text {
                id: description
                objectName: "previewDescription"
                visible: card.shown && card.preview.description !== ""
                width: parent.width
                text: card.shown ? card.preview.description : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 3
                color: Qt.alpha(card.textColor, 210 / 255)
                font.pixelSize: 13.5 * Theme.textScale
            }
            Item {
                visible: picture.status === BubblePicture.Ready
                width: parent.width
                height: visible ? 6 + picture.height : 0
                BubblePicture {
                    id: picture
                    objectName: "previewPicture"
                    y: 6
                    width: parent.width
                    height: pictureSize.width > 0
                            ? Math.min(width * pictureSize.height / pictureSize.width, 240) : 0
                    previews: card.shown && card.preview.hasImage ? card.previews : null
                    previewUrl: card.shown && card.preview.hasImage ? card.url : ""
                    topLeft: 6
                    topRight: 6
                    bottomRight: 6
                    bottomLeft: 6
                }
            }
        }
        TapHandler {
            objectName: "previewTap"
            onTapped: MessageText.openUrl(card.preview.url)
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
