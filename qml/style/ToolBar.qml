import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.ToolBar {
    id: control
    ShaderlessLayer { target: control.background }
}
