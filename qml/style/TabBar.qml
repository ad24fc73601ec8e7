import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.TabBar {
    id: control
    ShaderlessLayer { target: control.background }
}
