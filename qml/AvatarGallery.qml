// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls
import Varnel.Ui

// One user's profile photos over the current screen: page by page in a square, a strip of
// thumbnails, arrows in wide windows, keys at every width, save and (for one's own) delete.
// A tap outside the photo and the controls closes it. Destroys itself once closed.
Popup {
    id: gallery
    objectName: "avatarGallery"

    property alias albumState: galleryState
    property alias repository: galleryState.repository
    property alias userId: galleryState.userId
    property alias chat: galleryState.chat

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: "#DC000000" }
    background: Item {}
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }

    onOpened: layer.forceActiveFocus()
    onClosed: destroy()

    AvatarGalleryState {
        id: galleryState
        onGoRequested: i => pages.animateTo(i)
        onCloseRequested: gallery.close()
    }
    Component.onCompleted: galleryState.start()

    component NavButton: RoundButton {
        property string iconName
        width: 52
        height: 52
        padding: 8
        flat: true
        icon.source: "image://icon/" + iconName + "/white"
        icon.color: "white"
        icon.width: 36
        icon.height: 36
        background: Rectangle { radius: width / 2; color: Qt.rgba(1, 1, 1, 0.12) }
    }
    component BarButton: ToolButton {
        property string iconName
        property string tip
        icon.source: "image://icon/" + iconName + "/white"
        icon.color: "white"
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
    }

    contentItem: Item {
        id: layer
        focus: true
        readonly property real side: Math.max(200, Math.min(720, Math.min(width, height) * 0.72))
        readonly property bool showArrows: galleryState.count >= 2 && width >= 760

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape)
                gallery.close()
            else if (event.key === Qt.Key_Left)
                galleryState.go(galleryState.index - 1)
            else if (event.key === Qt.Key_Right)
                galleryState.go(galleryState.index + 1)
            else
                return
            event.accepted = true
        }

        // The barrier: a tap that reaches it closes the gallery.
        MouseArea {
            objectName: "galleryBarrier"
            anchors.fill: parent
            onClicked: gallery.close()
        }

        BusyIndicator {
            anchors.centerIn: parent
            visible: galleryState.loading
            running: visible
        }
        Label {
            objectName: "galleryEmpty"
            anchors.centerIn: parent
            visible: !galleryState.loading && galleryState.count === 0
            text: Tr.t("no_photos")
            color: "white"
            opacity: 0.7
        }

        ListView {
            id: pages
            objectName: "galleryPages"
            anchors.centerIn: parent
            width: layer.side
            height: layer.side
            visible: galleryState.count > 0
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            preferredHighlightBegin: 0
            preferredHighlightEnd: width
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: galleryState.count
            currentIndex: galleryState.index
            onCurrentIndexChanged: galleryState.index = currentIndex

            property int target: -1
            // Keys, arrows and thumbnails page with an ease-out; the index follows the page.
            function animateTo(i) {
                target = i
                pageAnimation.to = i * width
                pageAnimation.restart()
            }
            NumberAnimation {
                id: pageAnimation
                target: pages
                property: "contentX"
                duration: 220
                easing.type: Easing.OutCubic
                onFinished: galleryState.index = pages.target
            }

            delegate: Item {
                id: page
                required property int index
                width: pages.width
                height: pages.height
                readonly property string path: galleryState.fileRevision >= 0 && galleryState.index >= 0
                                               ? galleryState.filePath(index) : ""
                // The picture shown stays until the next one is decoded.
                property string shownPath: ""
                onPathChanged: if (path !== "") shownPath = path

                ImageViewerZoom {
                    id: zoom
                    anchors.fill: parent
                    maxZoom: 4
                    path: page.shownPath
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: page.path === "" || zoom.status !== Image.Ready
                    running: visible
                }
            }
        }

        NavButton {
            objectName: "galleryPrevious"
            iconName: "chevron_left"
            visible: layer.showArrows && galleryState.index > 0
            anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
            onClicked: galleryState.go(galleryState.index - 1)
        }
        NavButton {
            objectName: "galleryNext"
            iconName: "chevron_right"
            visible: layer.showArrows && galleryState.index < galleryState.count - 1
            anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
            onClicked: galleryState.go(galleryState.index + 1)
        }

        Row {
            anchors { right: parent.right; rightMargin: 8; top: parent.top; topMargin: 8 }
            BarButton {
                objectName: "gallerySave"
                iconName: "download"
                tip: Tr.t("save_as")
                onClicked: galleryState.save()
            }
            BarButton {
                objectName: "galleryDelete"
                visible: galleryState.mine && galleryState.count > 0
                iconName: "delete"
                tip: Tr.t("remove_photo")
                onClicked: galleryState.remove()
            }
            BarButton {
                objectName: "galleryClose"
                iconName: "close"
                onClicked: gallery.close()
            }
        }

        Column {
            anchors { left: parent.left; leftMargin: 16; bottom: parent.bottom; bottomMargin: 14 }
            visible: galleryState.count > 0
            spacing: 2
            Label {
                objectName: "galleryCaption"
                text: galleryState.caption
                color: "white"
                font.weight: 600
            }
            Label {
                objectName: "galleryDetail"
                text: galleryState.detail
                textFormat: Text.PlainText
                color: "white"
                opacity: 0.7
            }
        }

        ListView {
            id: strip
            objectName: "galleryStrip"
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 60 }
            visible: galleryState.count >= 2
            height: 64
            width: Math.min(contentWidth, layer.width)
            orientation: ListView.Horizontal
            spacing: 6
            interactive: contentWidth > width
            model: galleryState.count
            delegate: Item {
                id: thumb
                required property int index
                readonly property bool current: index === galleryState.index
                objectName: "galleryThumb" + index
                width: current ? 64 : 48
                height: 64
                opacity: current ? 1 : 0.55
                Behavior on opacity { NumberAnimation { duration: 150 } }

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: Qt.rgba(1, 1, 1, 0.1)
                    visible: !picture.hasPicture
                }
                RoundImage {
                    id: picture
                    anchors.fill: parent
                    cornerRadius: 6
                    path: galleryState.fileRevision >= 0 ? galleryState.filePath(thumb.index) : ""
                }
                TapHandler { onTapped: galleryState.go(thumb.index) }
            }
        }
    }
}
