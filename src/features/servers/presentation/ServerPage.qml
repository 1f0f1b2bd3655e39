import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// The page a card opens: the server's name and connection text (the terminal comes here).
Page {
    id: page
    property string serverLabel
    property string subtitle
    background: Rectangle { color: AppTheme.background }
    header: ToolBar {
        background: Rectangle { color: AppTheme.background }
        RowLayout {
            anchors.fill: parent
            ToolIconButton {
                iconName: "arrow_back"
                tip: "Retour"
                onClicked: Router.pop()
            }
            ColumnLayout {
                spacing: 0
                Label {
                    objectName: "pageTitle"
                    text: page.serverLabel
                    font: AppTheme.appBarTitle
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "pageSubtitle"
                    text: page.subtitle
                    font.family: AppTheme.mono.family
                    font.pixelSize: 12
                    color: AppTheme.secondary
                }
            }
            Item { Layout.fillWidth: true }
        }
    }
}
