import QtQuick
import QtMultimedia
import Varnel.Ui

// A video shown from its sink: a VideoOutput where the scene graph draws shaders, our own
// painted picture where it does not (VideoOutput would show nothing there).
Item {
    id: view

    // Cut to cover the view; otherwise fitted inside it.
    property bool crop: false
    readonly property QtObject videoSink: shown.item ? shown.item.videoSink : null

    Loader {
        id: shown
        anchors.fill: parent
        sourceComponent: SceneGraph.drawsShaders ? output : picture
    }
    Component {
        id: output
        VideoOutput {
            fillMode: view.crop ? VideoOutput.PreserveAspectCrop : VideoOutput.PreserveAspectFit
        }
    }
    Component {
        id: picture
        VideoPicture {
            crop: view.crop
        }
    }
}
