import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.Menu {
    id: control
    ShaderlessLayer {
        target: control.background
        outline: control.MaterialStyle.Material.dividerColor
    }
}
