import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// One destination: outlined icon, filled when selected; accent green when selected.
AbstractButton {
    id: item
    property string label
    property string iconName
    property bool isSelected: false
    property int labelSize: 12
    signal activated()
    readonly property color tint: isSelected ? AppTheme.accent : AppTheme.secondary
    onClicked: activated()
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: isSelected
    Accessible.onPressAction: activated()
    background: Item {}
    contentItem: Column {
        spacing: 4
        topPadding: 6
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: item.iconName
            outlined: !item.isSelected
            color: item.tint
            size: 24
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.label
            color: item.tint
            font.family: AppTheme.ui.family
            font.pixelSize: item.labelSize
            font.weight: item.isSelected ? Font.DemiBold : Font.Medium
            Accessible.ignored: true
        }
    }
}
