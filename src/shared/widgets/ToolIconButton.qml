import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// An icon-only button, named for assistive technology by its tooltip.
ToolButton {
    id: control
    property string iconName
    property bool outlined: false
    property string tip
    property color iconColor: AppTheme.secondary
    contentItem: Icon {
        name: control.iconName
        outlined: control.outlined
        color: control.iconColor
        size: 22
    }
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 600
    Accessible.name: tip
    Accessible.role: Accessible.Button
    Accessible.onPressAction: clicked()
}
