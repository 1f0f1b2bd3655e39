import QtQuick
import Tessivar.Ui

// A material icon drawn from the embedded icon fonts, by its ligature name. Decorative:
// whoever shows it names the control.
Text {
    id: icon
    property string name
    property bool outlined: false
    property real size: 24
    text: name
    color: AppTheme.secondary
    font.family: outlined ? AppTheme.iconOutlined : AppTheme.iconFilled
    font.pixelSize: size
    renderType: Text.QtRendering
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
