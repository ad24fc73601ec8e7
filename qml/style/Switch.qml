import QtQuick
import QtQuick.Controls.Material as MaterialStyle

MaterialStyle.Switch {
    id: control
    ShaderlessLayer {
        target: control.indicator && control.indicator.handle ? control.indicator.handle : null
        outline: control.MaterialStyle.Material.dividerColor
    }
}
