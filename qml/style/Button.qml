import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.Button {
    id: control
    ShaderlessLayer { target: control.background }
}
