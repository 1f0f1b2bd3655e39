import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// "Connecté" in green, else "WoL" or "SSH" in the secondary colour; fully rounded outline.
Rectangle {
    id: pill
    property string text
    property bool connected: false
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: connected ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.4)
                            : AppTheme.hairline
    Label {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        text: pill.text
        font: AppTheme.pill
        color: pill.connected ? AppTheme.accent : AppTheme.secondary
    }
}
