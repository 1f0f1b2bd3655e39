import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// Five square swatches; the selected one ringed in accent green.
Row {
    id: picker
    property var choices: []
    property double selected: 0
    signal picked(double color)
    readonly property var names: ["vert", "ambre", "rouge", "bleu clair", "violet"]
    spacing: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: "Couleur"
    Repeater {
        model: picker.choices
        delegate: AbstractButton {
            id: swatch
            required property var modelData
            required property int index
            readonly property bool isSelected: modelData === picker.selected
            objectName: "swatch" + index
            width: 36
            height: 36
            onClicked: picker.picked(modelData)
            Accessible.role: Accessible.RadioButton
            Accessible.name: picker.names[index] || ""
            Accessible.checkable: true
            Accessible.checked: isSelected
            Accessible.onPressAction: picker.picked(modelData)
            background: Rectangle {
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: swatch.isSelected ? AppTheme.accent : "transparent"
                Behavior on border.color { ColorAnimation { duration: 150 } }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 5
                    radius: 4
                    color: AppTheme.argb(swatch.modelData)
                }
            }
        }
    }
}
