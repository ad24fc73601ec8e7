import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.Drawer {
    id: control
    ShaderlessLayer { target: control.background }
}
