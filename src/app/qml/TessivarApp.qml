import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessivar.Ui

// The root view: always dark, whatever the system prefers; the lock gate around the shell.
ApplicationWindow {
    id: window
    title: "Tessivar SSH"
    width: 1100
    height: 720
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    color: AppTheme.background

    Material.theme: Material.Dark
    Material.accent: AppTheme.accent
    Material.primary: AppTheme.accent
    Material.background: AppTheme.background
    Material.foreground: AppTheme.textPrimary
    font: AppTheme.ui

    AppRoot {
        anchors.fill: parent
    }
}
