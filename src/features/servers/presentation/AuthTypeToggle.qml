import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// Two equal segments, "Mot de passe" and "Clé privée"; the selected one raised, outlined
// and in accent green.
Rectangle {
    id: toggle
    property bool privateKey: false
    signal chosen(bool privateKey)
    implicitHeight: 44
    radius: 10
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.hairline
    Accessible.role: Accessible.Grouping
    Accessible.name: "Méthode"
    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4
        Segment {
            objectName: "segmentPassword"
            text: "Mot de passe"
            isSelected: !toggle.privateKey
            onActivated: toggle.chosen(false)
        }
        Segment {
            objectName: "segmentPrivateKey"
            text: "Clé privée"
            isSelected: toggle.privateKey
            onActivated: toggle.chosen(true)
        }
    }

    component Segment: AbstractButton {
        id: segment
        property bool isSelected
        signal activated()
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        checkable: false
        onClicked: activated()
        Accessible.role: Accessible.RadioButton
        Accessible.name: text
        Accessible.checked: isSelected
        Accessible.checkable: true
        Accessible.onPressAction: activated()
        background: Rectangle {
            radius: 8
            color: segment.isSelected ? AppTheme.raised : "transparent"
            border.width: 1
            border.color: segment.isSelected ? AppTheme.accent : "transparent"
            Behavior on color { ColorAnimation { duration: 150 } }
            Behavior on border.color { ColorAnimation { duration: 150 } }
        }
        contentItem: Label {
            text: segment.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: AppTheme.ui.family
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: segment.isSelected ? AppTheme.accent : AppTheme.secondary
            Accessible.ignored: true
        }
    }
}
