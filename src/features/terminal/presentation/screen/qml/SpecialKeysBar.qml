import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// Keys a keyboard may lack, in one row that scrolls sideways. Holds no state: the Ctrl
// latch is the screen's.
Rectangle {
    id: bar
    property var chips: []
    property bool ctrlActive: false
    signal keyTapped(int key)

    implicitHeight: 52
    color: AppTheme.surface
    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.hairline
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: 1
        contentWidth: row.width + 16
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        Row {
            id: row
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: bar.chips
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool active: modelData.isCtrl && bar.ctrlActive
                    readonly property var colours: active ? modelData.active : modelData.idle
                    focusPolicy: Qt.NoFocus // the terminal keeps the keyboard
                    implicitWidth: Math.max(44, label.implicitWidth + 24)
                    implicitHeight: 34
                    text: modelData.label
                    Accessible.name: modelData.label
                    Accessible.role: Accessible.Button
                    Accessible.checkable: modelData.isCtrl
                    Accessible.checked: active
                    Accessible.onPressAction: clicked()
                    background: Rectangle {
                        radius: 8
                        color: chip.colours.background
                        border.width: 1
                        border.color: chip.colours.border
                    }
                    contentItem: Label {
                        id: label
                        text: chip.modelData.label
                        font: AppTheme.mono
                        color: chip.colours.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                    onClicked: bar.keyTapped(modelData.key)
                }
            }
        }
    }
}
