// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Shapes
import Varnel.Ui

// The background of a chat: a diagonal gradient with the doodle pattern, or the picture the user
// chose (darkened in the dark theme). Children go on top.
Item {
    id: wallpaper

    // The chat palette and theme shown; the app's own unless a preview sets others.
    property var chatPalette: Theme.chat
    property bool darkTheme: Theme.dark

    readonly property var colours: chatPalette.wallpaper
    readonly property string file: chatPalette.wallpaperFile
    readonly property bool hasFile: file !== ""
    readonly property color firstColour: colours.length > 0 ? colours[0] : "transparent"
    // The picture on screen; a changed file shows once decoded, the old one until then.
    property Image shownPicture: null

    function colourAt(i) {
        return colours.length === 0 ? "transparent" : colours[Math.min(i, colours.length - 1)]
    }

    Shape {
        objectName: "wallpaperGradient"
        anchors.fill: parent
        visible: !wallpaper.hasFile
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: wallpaper.width; y2: wallpaper.height
                GradientStop { position: 0; color: wallpaper.colourAt(0) }
                GradientStop { position: 0.5; color: wallpaper.colourAt(1) }
                GradientStop { position: 1; color: wallpaper.colourAt(2) }
            }
            startX: 0; startY: 0
            PathLine { x: wallpaper.width; y: 0 }
            PathLine { x: wallpaper.width; y: wallpaper.height }
            PathLine { x: 0; y: wallpaper.height }
            PathLine { x: 0; y: 0 }
        }
    }
    WallpaperPattern {
        objectName: "wallpaperPattern"
        anchors.fill: parent
        visible: !wallpaper.hasFile && wallpaper.chatPalette.patternOn
        color: wallpaper.chatPalette.patternColor
    }

    Rectangle {
        objectName: "wallpaperSolid"
        anchors.fill: parent
        visible: wallpaper.hasFile
        color: wallpaper.firstColour
    }
    // Two pictures take turns: the one loading stays hidden until it is ready.
    Repeater {
        id: pictures
        model: 2
        Image {
            id: picture
            objectName: "wallpaperPicture" + index
            required property int index
            // The file this picture holds or loads.
            property string path: ""
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            // A new picture may be copied over the same path.
            cache: false
            source: path !== "" ? Files.fileUrl(path) : ""
            visible: wallpaper.hasFile && wallpaper.shownPicture === picture
            sourceSize: Qt.size(Math.ceil(wallpaper.width * Screen.devicePixelRatio),
                                Math.ceil(wallpaper.height * Screen.devicePixelRatio))
            onStatusChanged: {
                if (path !== wallpaper.file)
                    return
                if (status === Image.Ready)
                    wallpaper.shownPicture = picture
                else if (status === Image.Error)
                    wallpaper.shownPicture = null
            }
        }
    }
    Rectangle {
        objectName: "wallpaperDarkLayer"
        anchors.fill: parent
        visible: wallpaper.hasFile && wallpaper.darkTheme
        color: "#66000000"
    }

    onFileChanged: load()
    Component.onCompleted: load()

    // The picture not on screen takes the new file; the shown one stays until it is ready.
    function load() {
        if (!hasFile) {
            shownPicture = null
            return
        }
        const spare = pictures.itemAt(shownPicture === pictures.itemAt(0) ? 1 : 0)
        if (!spare)
            return
        if (spare.path === file && spare.status === Image.Ready) {
            shownPicture = spare
            return
        }
        spare.path = ""
        spare.path = file
    }
}
