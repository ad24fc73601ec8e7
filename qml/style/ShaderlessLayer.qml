import QtQuick

// Where the scene graph draws no shaders, turns off the shadow layer of one of Material's
// controls: drawn through a shader effect, it would take the control's fill with it. A hairline
// outline can stand in for the shadow that kept a surface apart from what lies under it.
QtObject {
    property Item target
    property color outline: "transparent"
    readonly property int api: target ? target.GraphicsInfo.api : GraphicsInfo.Unknown

    function flatten() {
        if (!target || api !== GraphicsInfo.Software)
            return
        target.layer.enabled = false
        if (outline.a > 0 && target.border !== undefined) {
            target.border.width = 1
            target.border.color = Qt.binding(() => outline)
        }
    }

    onTargetChanged: flatten()
    onApiChanged: flatten()
}
