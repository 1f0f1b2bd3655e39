import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// The three top-level screens, all kept alive, with a rail on wide windows and a bar at
// the bottom of narrow ones. Crossing the width limit builds the content anew.
Item {
    id: shell
    property int selectedIndex: 0
    readonly property bool wide: AppTheme.useRail(width)
    readonly property var destinations: [
        { label: "Serveurs", icon: "dns" },
        { label: "Fichiers", icon: "folder" },
        { label: "Réglages", icon: "settings" }
    ]
    function onSelect(index) {
        selectedIndex = index
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    Component {
        id: content
        StackLayout {
            currentIndex: shell.selectedIndex
            ServersScreen {}
            EmptyState {
                objectName: "filesScreen"
                icon: "folder"
                title: "Fichiers"
                message: "// connectez-vous à un serveur pour parcourir ses fichiers"
            }
            EmptyState {
                objectName: "settingsScreen"
                icon: "settings"
                title: "Réglages"
                message: "// les réglages arrivent bientôt"
            }
        }
    }

    Component {
        id: wideLayout
        RowLayout {
            spacing: 0
            NavigationRail {
                objectName: "navigationRail"
                Layout.fillHeight: true
                destinations: shell.destinations
                selectedIndex: shell.selectedIndex
                onSelected: (index) => shell.onSelect(index)
            }
            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 1
                color: AppTheme.hairline
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: content
            }
        }
    }

    Component {
        id: narrowLayout
        ColumnLayout {
            spacing: 0
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: content
            }
            NavigationBar {
                objectName: "navigationBar"
                Layout.fillWidth: true
                destinations: shell.destinations
                selectedIndex: shell.selectedIndex
                onSelected: (index) => shell.onSelect(index)
            }
        }
    }

    Loader {
        id: layoutLoader
        anchors.fill: parent
        sourceComponent: shell.wide ? wideLayout : narrowLayout
    }
}
