import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.Dialog {
    id: control
    ShaderlessLayer {
        target: control.background
        outline: control.MaterialStyle.Material.dividerColor
    }
}
