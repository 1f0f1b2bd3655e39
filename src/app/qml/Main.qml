import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The root view: always dark, whatever the system prefers.
ApplicationWindow {
    id: window
    title: "Tessivar SSH"
    width: 1100
    height: 720
    visible: true
    color: "#0A0A0A"

    Material.theme: Material.Dark
    Material.accent: "#22E36B"
    Material.primary: "#22E36B"
    Material.background: "#0A0A0A"
    Material.foreground: "#E5E5E5"
}
