import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// The narrow window's navigation, at the bottom, under a hairline.
Rectangle {
    id: bar
    property var destinations: []
    property int selectedIndex: 0
    signal selected(int index)
    implicitHeight: 64
    color: AppTheme.background
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Navigation"
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: AppTheme.hairline
    }
    Row {
        anchors.fill: parent
        anchors.topMargin: 1
        Repeater {
            model: bar.destinations
            delegate: NavigationItem {
                width: bar.width / Math.max(1, bar.destinations.length)
                height: bar.height - 1
                label: modelData.label
                iconName: modelData.icon
                isSelected: index === bar.selectedIndex
                labelSize: 10
                onActivated: bar.selected(index)
            }
        }
    }
}
