import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// Search field with its icon and, while it holds text, a close button that clears it.
Rectangle {
    id: bar
    property alias text: input.text
    signal edited(string text)
    implicitHeight: 44
    radius: 10
    color: AppTheme.surface
    border.width: 1
    border.color: input.activeFocus ? AppTheme.accent : AppTheme.hairline
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8
        Icon {
            name: "search"
            size: 20
        }
        TextField {
            id: input
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: "Rechercher un serveur…"
            placeholderTextColor: AppTheme.secondary
            color: AppTheme.textPrimary
            font.family: AppTheme.mono.family
            font.pixelSize: 14
            background: Item {}
            leftPadding: 0
            topPadding: 8
            bottomPadding: 8
            Accessible.name: "Rechercher un serveur"
            onTextEdited: bar.edited(text)
        }
        ToolIconButton {
            objectName: "clearSearch"
            visible: input.text.length > 0
            iconName: "close"
            tip: "Effacer la recherche"
            onClicked: {
                input.clear()
                bar.edited("")
            }
        }
    }
}
