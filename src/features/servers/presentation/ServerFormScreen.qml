import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessivar.Ui

// Creates a server, or edits the one whose id it is given, secrets included.
Page {
    id: form
    objectName: "serverForm"
    property alias serverId: model.serverId
    property alias model: model
    property bool obscurePassword: true
    property bool keyCollapsed: true

    ServerFormModel {
        id: model
        onSaved: Router.pop()
        onFailed: (message) => Router.showMessage(message, true)
    }

    background: Rectangle { color: AppTheme.background }
    header: ToolBar {
        background: Rectangle { color: AppTheme.background }
        RowLayout {
            anchors.fill: parent
            ToolIconButton {
                objectName: "formBack"
                iconName: "arrow_back"
                tip: "Retour"
                onClicked: Router.pop()
            }
            Label {
                objectName: "formTitle"
                text: model.title
                font: AppTheme.appBarTitle
                color: AppTheme.textPrimary
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
            }
        }
    }

    component SectionTitle: Label {
        font.family: AppTheme.ui.family
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: AppTheme.secondary
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Accessible.role: Accessible.Heading
    }

    Flickable {
        id: flick
        objectName: "formFlick"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: Math.min(flick.width - 32, 640)
            spacing: 0

            SectionTitle { text: "Identification" }
            FormField {
                label: "Nom"
                errorText: model.labelError
                AppTextField {
                    objectName: "fieldLabel"
                    width: parent.width
                    accessibleLabel: "Nom"
                    hint: "web-01"
                    text: model.label
                    errorText: model.labelError
                    onTextEdited: model.label = text
                }
            }
            FormField {
                label: "Couleur"
                ColorPicker {
                    choices: model.colorChoices
                    selected: model.selectedColor
                    onPicked: (color) => model.selectedColor = color
                }
            }
            FormField {
                label: "Groupe"
                AppTextField {
                    id: groupField
                    objectName: "fieldGroup"
                    width: parent.width
                    accessibleLabel: "Groupe"
                    hint: "Production (optionnel)"
                    text: model.group
                    onTextEdited: model.group = text
                }
            }
            FormField {
                label: "Étiquettes"
                AppTextField {
                    objectName: "fieldTags"
                    width: parent.width
                    accessibleLabel: "Étiquettes"
                    hint: "web, nginx (séparées par virgule)"
                    text: model.tags
                    onTextEdited: model.tags = text
                }
            }

            SectionTitle { text: "Connexion" }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                FormField {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    label: "Hôte"
                    errorText: model.hostError
                    AppTextField {
                        objectName: "fieldHost"
                        width: parent.width
                        accessibleLabel: "Hôte"
                        hint: "10.0.4.12"
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        text: model.host
                        errorText: model.hostError
                        onTextEdited: model.host = text
                    }
                }
                FormField {
                    Layout.preferredWidth: 96
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignTop
                    label: "Port"
                    errorText: model.portError
                    AppTextField {
                        objectName: "fieldPort"
                        width: parent.width
                        accessibleLabel: "Port"
                        hint: "22"
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                        text: model.port
                        errorText: model.portError
                        onTextEdited: model.port = text
                    }
                }
            }
            FormField {
                label: "Utilisateur"
                errorText: model.usernameError
                AppTextField {
                    objectName: "fieldUsername"
                    width: parent.width
                    accessibleLabel: "Utilisateur"
                    hint: "deploy"
                    text: model.username
                    errorText: model.usernameError
                    onTextEdited: model.username = text
                }
            }

            SectionTitle { text: "Authentification" }
            FormField {
                label: "Méthode"
                AuthTypeToggle {
                    width: parent.width
                    privateKey: model.privateKeyAuth
                    onChosen: (privateKey) => model.privateKeyAuth = privateKey
                }
            }
            FormField {
                visible: !model.privateKeyAuth
                label: "Mot de passe"
                secret: true
                AppTextField {
                    objectName: "fieldPassword"
                    width: parent.width
                    accessibleLabel: "Mot de passe"
                    hint: "••••••••"
                    echoMode: form.obscurePassword ? TextInput.Password : TextInput.Normal
                    secret: true
                    rightPadding: 48
                    text: model.password
                    onTextEdited: model.password = text
                    ToolIconButton {
                        objectName: "togglePassword"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: form.obscurePassword ? "visibility_off" : "visibility"
                        tip: form.obscurePassword ? "Afficher le mot de passe"
                                                  : "Masquer le mot de passe"
                        onClicked: form.obscurePassword = !form.obscurePassword
                    }
                }
            }
            FormField {
                visible: model.privateKeyAuth
                label: "Clé privée (PEM)"
                secret: true
                Rectangle {
                    id: keyBox
                    width: parent.width
                    readonly property int lines: Math.max(6, Math.min(12, keyArea.lineCount))
                    height: (form.keyCollapsed ? 2 : lines) * keyArea.lineSpacing + 24
                    radius: 8
                    color: AppTheme.surface
                    border.width: 1
                    border.color: keyArea.activeFocus ? AppTheme.accent : AppTheme.hairline
                    ScrollView {
                        anchors.fill: parent
                        anchors.rightMargin: 44
                        TextArea {
                            id: keyArea
                            objectName: "fieldPrivateKey"
                            readonly property real lineSpacing: fm.lineSpacing
                            FontMetrics { id: fm; font: keyArea.font }
                            font.family: AppTheme.mono.family
                            font.pixelSize: 13
                            color: AppTheme.textPrimary
                            placeholderText: "-----BEGIN ... PRIVATE KEY-----"
                            placeholderTextColor: AppTheme.secondary
                            wrapMode: TextEdit.WrapAnywhere
                            background: Item {}
                            leftPadding: 12
                            topPadding: 12
                            Accessible.ignored: true
                            text: model.privateKey
                            onTextChanged: if (text !== model.privateKey) model.privateKey = text
                        }
                    }
                    ToolIconButton {
                        objectName: "toggleKey"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 2
                        iconName: form.keyCollapsed ? "unfold_more" : "unfold_less"
                        tip: form.keyCollapsed ? "Agrandir" : "Réduire"
                        onClicked: form.keyCollapsed = !form.keyCollapsed
                    }
                }
            }
            FormField {
                visible: model.privateKeyAuth
                label: "Passphrase (optionnel)"
                secret: true
                AppTextField {
                    objectName: "fieldPassphrase"
                    width: parent.width
                    accessibleLabel: "Passphrase (optionnel)"
                    hint: "laissez vide si aucune"
                    echoMode: TextInput.Password
                    secret: true
                    text: model.passphrase
                    onTextEdited: model.passphrase = text
                }
            }

            SectionTitle { text: "Wake-on-LAN" }
            FormField {
                label: "Adresse MAC"
                AppTextField {
                    objectName: "fieldMac"
                    width: parent.width
                    accessibleLabel: "Adresse MAC"
                    hint: "A1:B2:C3:D4:E5:F6"
                    inputMethodHints: Qt.ImhUppercaseOnly
                    text: model.macAddress
                    onTextEdited: model.macAddress = text
                }
            }
            FormField {
                label: "Adresse broadcast"
                AppTextField {
                    objectName: "fieldBroadcast"
                    width: parent.width
                    accessibleLabel: "Adresse broadcast"
                    hint: "255.255.255.255"
                    inputMethodHints: Qt.ImhUrlCharactersOnly
                    text: model.broadcastAddress
                    onTextEdited: model.broadcastAddress = text
                }
            }

            SectionTitle { text: "Notes" }
            FormField {
                label: "Notes libres"
                Rectangle {
                    width: parent.width
                    height: Math.min(4, Math.max(2, notesArea.lineCount)) * 20 + 24
                    radius: 8
                    color: AppTheme.surface
                    border.width: 1
                    border.color: notesArea.activeFocus ? AppTheme.accent : AppTheme.hairline
                    TextArea {
                        id: notesArea
                        objectName: "fieldNotes"
                        anchors.fill: parent
                        font: AppTheme.bodyMedium
                        color: AppTheme.textPrimary
                        placeholderText: "Informations complémentaires…"
                        placeholderTextColor: AppTheme.secondary
                        wrapMode: TextEdit.Wrap
                        background: Item {}
                        leftPadding: 12
                        topPadding: 12
                        Accessible.name: "Notes libres"
                        // Here the action key finishes editing.
                        Keys.onReturnPressed: notesArea.focus = false
                        Keys.onEnterPressed: notesArea.focus = false
                        text: model.notes
                        onTextChanged: if (text !== model.notes) model.notes = text
                    }
                }
            }

            FilledButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "Enregistrer"
                enabled: !model.saving
                busy: model.saving
                onClicked: model.save()
            }
        }
    }
}
