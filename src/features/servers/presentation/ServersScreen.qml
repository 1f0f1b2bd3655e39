import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessivar.Ui

// The saved servers: search, one section per group, one card per server.
Item {
    id: screen
    objectName: "serversScreen"
    property alias model: serversModel

    function openAdd() {
        Router.push(formComponent, {})
    }
    function openEdit(serverId) {
        Router.push(formComponent, { serverId: serverId })
    }
    function onConnect(serverId) {
        // By URL: the terminal's QML module builds on this one.
        Router.push("qrc:/qt/qml/Tessivar/Terminal/TerminalScreen.qml", { serverId: serverId })
    }
    function askDelete(serverId) {
        deleteDialog.serverId = serverId
        deleteDialog.body = serversModel.deleteDialogBody(serverId)
        deleteDialog.open()
    }

    ServersListModel {
        id: serversModel
        onMessage: (text, isError) => Router.showMessage(text, isError)
    }
    Component {
        id: formComponent
        ServerFormScreen {}
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        RowLayout {
            spacing: 12
            LogoBadge {}
            Label {
                text: "Serveurs"
                font: AppTheme.titleLarge
                color: AppTheme.textPrimary
                Accessible.role: Accessible.Heading
            }
        }

        SearchBar {
            Layout.fillWidth: true
            text: serversModel.query
            onEdited: (text) => serversModel.query = text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "serversLoading"
                anchors.centerIn: parent
                visible: serversModel.status === "loading"
                running: visible
                Material.accent: AppTheme.accent
            }
            Label {
                objectName: "serversError"
                anchors.centerIn: parent
                width: parent.width
                visible: serversModel.status === "error"
                text: serversModel.errorText
                color: AppTheme.error
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            EmptyState {
                objectName: "serversEmpty"
                anchors.fill: parent
                visible: serversModel.empty
                icon: "dns"
                title: "Aucun serveur"
                message: "// appuyez sur + pour ajouter votre premier serveur"
                FilledButton {
                    objectName: "emptyAddButton"
                    text: "Ajouter un serveur"
                    iconName: "add"
                    onClicked: screen.openAdd()
                }
            }
            ListView {
                id: list
                objectName: "serversList"
                anchors.fill: parent
                visible: serversModel.status === "data" && !serversModel.empty
                model: serversModel
                clip: true
                spacing: 8
                bottomMargin: 88
                Accessible.role: Accessible.List
                Accessible.name: "Serveurs"
                delegate: Loader {
                    required property int index
                    required property string kind
                    required property string title
                    required property string serverId
                    required property string label
                    required property string connectionString
                    required property color dotColor
                    required property bool hasMac
                    required property bool connected
                    required property string pillText
                    width: ListView.view.width
                    sourceComponent: kind === "header" ? headerRow : cardRow
                    Component {
                        id: headerRow
                        SectionLabel {
                            topPadding: index === 0 ? 0 : 10
                            bottomPadding: 2
                            sourceText: title
                        }
                    }
                    Component {
                        id: cardRow
                        ServerCard {
                            objectName: "card_" + label
                            serverId: parent ? parent.serverId : ""
                            label: parent ? parent.label : ""
                            connectionString: parent ? parent.connectionString : ""
                            dotColor: parent ? parent.dotColor : "transparent"
                            hasMac: parent ? parent.hasMac : false
                            connected: parent ? parent.connected : false
                            pillText: parent ? parent.pillText : ""
                            onConnectRequested: screen.onConnect(serverId)
                            onEditRequested: screen.openEdit(serverId)
                            onWakeRequested: serversModel.wake(serverId)
                            onDeleteRequested: screen.askDelete(serverId)
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        objectName: "addFab"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: 56
        height: 56
        radius: 16
        Material.background: AppTheme.accent
        Material.elevation: 0
        contentItem: Icon {
            name: "add"
            color: AppTheme.onAccent
            size: 26
        }
        ToolTip.visible: hovered
        ToolTip.text: "Ajouter un serveur"
        Accessible.name: "Ajouter un serveur"
        Accessible.onPressAction: clicked()
        onClicked: screen.openAdd()
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string serverId
        property string body
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 48)
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        title: "Supprimer le serveur ?"
        Material.background: AppTheme.surface
        header: Label {
            text: deleteDialog.title
            font: AppTheme.titleMedium
            color: AppTheme.textPrimary
            padding: 20
            bottomPadding: 4
        }
        contentItem: Label {
            objectName: "deleteBody"
            text: deleteDialog.body
            font: AppTheme.monoSub
            color: AppTheme.secondary
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            background: Item {}
            alignment: Qt.AlignRight
            Button {
                objectName: "deleteCancel"
                font.family: AppTheme.ui.family
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                text: "Annuler"
                flat: true
                Material.foreground: AppTheme.textPrimary
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteConfirm"
                font.family: AppTheme.ui.family
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                text: "Supprimer"
                flat: true
                Material.foreground: AppTheme.error
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: serversModel.remove(serverId)
    }
}
