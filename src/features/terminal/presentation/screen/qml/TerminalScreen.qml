import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessivar.Ui
import Tessivar.Terminal

// The interactive terminal to one server: header, terminal (or error view), special keys.
Page {
    id: screen
    required property string serverId
    readonly property TerminalScreenState st: TerminalScreens.create(serverId, screen)

    background: Rectangle { color: "#070707" }
    Accessible.name: st ? st.title : ""

    TerminalSelection { id: selection }

    Connections {
        target: screen.st
        // Back to the list; the session stays open.
        function onLeaveRequested() { Router.pop() }
        function onHostKeyQuestion(dialog) { hostKeyDialog.ask(dialog) }
        function onFocusRequested() {
            Qt.callLater(function() {
                if (screen.visible)
                    terminalView.forceActiveFocus()
            })
        }
    }
    // Connect once the first frame is on screen.
    Timer {
        id: opener
        interval: 0
        onTriggered: if (screen.st) screen.st.open()
    }
    Component.onCompleted: opener.start()
    Component.onDestruction: if (st) st.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: screen.st !== null

        Rectangle {
            id: header
            Layout.fillWidth: true
            implicitHeight: 60
            color: AppTheme.background
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.hairline
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                spacing: 4
                ToolIconButton {
                    iconName: "chevron_left"
                    tip: "Retour"
                    onClicked: screen.st.leave()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "pageTitle"
                        Layout.fillWidth: true
                        text: screen.st ? screen.st.title : ""
                        font.family: AppTheme.ui.family
                        font.pixelSize: AppTheme.ui.pixelSize
                        font.weight: Font.DemiBold
                        color: AppTheme.textPrimary
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "statusSubtitle"
                        Layout.fillWidth: true
                        text: screen.st ? screen.st.subtitle : ""
                        font: AppTheme.monoSub
                        color: screen.st ? screen.st.subtitleColor : AppTheme.secondary
                        elide: Text.ElideRight
                    }
                }
                ToolIconButton {
                    objectName: "reconnectButton"
                    visible: screen.st && screen.st.showReconnect
                    iconName: "refresh"
                    iconColor: "#22E36B"
                    tip: "Reconnecter"
                    onClicked: screen.st.retry()
                }
                ToolIconButton {
                    objectName: "disconnectButton"
                    visible: screen.st && screen.st.showDisconnect
                    iconName: "power_settings_new"
                    iconColor: "#FF5555"
                    tip: "Déconnecter"
                    onClicked: screen.st.disconnectAndLeave()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            TerminalView {
                id: terminalView
                objectName: "terminalView"
                anchors.fill: parent
                visible: screen.st && !screen.st.showErrorView
                model: screen.st ? screen.st.terminalModel : null
                selection: selection
                padding: 12
                autofocus: screen.st !== null && screen.st.connected
                greenIntensity: screen.st ? screen.st.greenIntensity : 0.7
                fontSize: screen.st ? screen.st.fontSize : 14
                density: screen.st ? screen.st.density : 1
                font: screen.st ? screen.st.font : 1
                keyHook: function(key, modifiers, text) { return screen.st.onTerminalKey(key, modifiers, text) }
                Accessible.role: Accessible.Terminal
                Accessible.name: "Terminal " + (screen.st ? screen.st.title : "")
            }

            Rectangle {
                objectName: "connectingCover"
                anchors.fill: parent
                visible: screen.st && screen.st.showConnectingCover
                color: "#070707"
                Column {
                    anchors.centerIn: parent
                    spacing: 16
                    BusyIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        running: parent.visible
                        Material.accent: "#22E36B"
                        Accessible.name: "Connexion au serveur…"
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Connexion au serveur…"
                        font: AppTheme.mono
                        color: "#33FF77"
                    }
                }
            }

            Column {
                id: errorView
                objectName: "errorView"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                spacing: 12
                visible: screen.st && screen.st.showErrorView
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "error_outline"
                    size: 56
                    color: "#FF5555"
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Connexion impossible"
                    font.family: AppTheme.ui.family
                    font.pixelSize: AppTheme.ui.pixelSize
                    font.weight: Font.DemiBold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "errorMessage"
                    width: parent.width
                    text: screen.st ? screen.st.errorMessage : ""
                    font: AppTheme.mono
                    color: AppTheme.secondary
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                FilledButton {
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Réessayer"
                    iconName: "refresh"
                    onClicked: screen.st.retry()
                }
            }
        }

        SpecialKeysBar {
            objectName: "specialKeysBar"
            Layout.fillWidth: true
            visible: screen.st && screen.st.showKeysBar
            chips: screen.st ? screen.st.keyChips : []
            ctrlActive: screen.st ? screen.st.ctrlArmed : false
            onKeyTapped: (key) => screen.st.sendSpecialKey(key)
        }
    }

    HostKeyDialog {
        id: hostKeyDialog
        onAnswered: (trusted) => screen.st.answerHostKey(trusted)
    }
}
