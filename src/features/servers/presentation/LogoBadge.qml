import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// The product's first letter in a small square with an accent outline and a soft glow.
Item {
    implicitWidth: 32
    implicitHeight: 32
    Accessible.ignored: true
    Rectangle {
        anchors.centerIn: parent
        width: parent.width + 6
        height: parent.height + 6
        radius: 9
        color: "transparent"
        border.color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.18)
        border.width: 3
    }
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.08)
        border.color: AppTheme.accent
        border.width: 1
        Label {
            anchors.centerIn: parent
            text: "T"
            font.family: AppTheme.mono.family
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.accent
            Accessible.ignored: true
        }
    }
}
