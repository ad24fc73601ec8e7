import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.RoundButton {
    id: control
    ShaderlessLayer { target: control.background }
}
