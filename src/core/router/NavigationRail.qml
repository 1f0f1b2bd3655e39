import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// The wide window's navigation: destinations one under the other, labels always shown.
Rectangle {
    id: rail
    property var destinations: []
    property int selectedIndex: 0
    signal selected(int index)
    implicitWidth: 88
    color: AppTheme.background
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Navigation"
    Column {
        anchors.top: parent.top
        anchors.topMargin: 16
        width: parent.width
        spacing: 8
        Repeater {
            model: rail.destinations
            delegate: NavigationItem {
                width: rail.width
                height: 64
                label: modelData.label
                iconName: modelData.icon
                isSelected: index === rail.selectedIndex
                labelSize: 12
                onActivated: rail.selected(index)
            }
        }
    }
}
