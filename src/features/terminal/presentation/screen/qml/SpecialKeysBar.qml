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
        id: strip
        objectName: "specialKeysStrip"
        anchors.fill: parent
        anchors.topMargin: 1
        contentWidth: row.width + 16
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        // A mouse has only a vertical wheel, which a sideways strip would ignore: let it move
        // the row too. Touchpads scroll sideways on their own.
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse
            onWheel: (event) => {
                const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
                const end = Math.max(0, strip.contentWidth - strip.width)
                strip.contentX = Math.max(0, Math.min(end, strip.contentX - delta / 2))
            }
        }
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
