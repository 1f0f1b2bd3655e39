import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessivar.Ui

// Accent-green button with on-accent text, optionally led by an icon.
Button {
    id: control
    property string iconName
    property bool busy: false
    Material.background: enabled || busy ? AppTheme.accent : AppTheme.hairline
    Material.foreground: AppTheme.onAccent
    Material.elevation: 0
    font.family: AppTheme.ui.family
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    Accessible.name: text
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, 20)
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !control.busy
            Icon {
                visible: control.iconName !== ""
                name: control.iconName
                size: 18
                color: AppTheme.onAccent
            }
            Label {
                text: control.text
                font: control.font
                color: AppTheme.onAccent
                Accessible.ignored: true
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: control.busy
            running: control.busy
            implicitWidth: 20
            implicitHeight: 20
            Material.accent: AppTheme.onAccent
        }
    }
}
