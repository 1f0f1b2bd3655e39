import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessivar.Ui

// The question about an unknown or changed host key. A tap outside does not close it; any
// way of closing it other than the confirm button answers no.
Dialog {
    id: dialog
    property var texts: ({})
    property bool confirmed: false
    signal answered(bool trusted)

    function ask(dialogTexts) {
        texts = dialogTexts
        confirmed = false
        open()
    }

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 560, 560)
    padding: 20
    Overlay.modal: Rectangle {
        color: "#B3000000"
    }
    background: Rectangle {
        color: "#161616"
        radius: 12
        border.color: AppTheme.hairline
    }
    onClosed: answered(confirmed)

    contentItem: ColumnLayout {
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.texts.title || ""
        Label {
            objectName: "hostKeyTitle"
            Layout.fillWidth: true
            text: dialog.texts.title || ""
            color: dialog.texts.titleColor || AppTheme.textPrimary
            font.family: AppTheme.ui.family
            font.pixelSize: AppTheme.ui.pixelSize + 2
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "hostKeyWarning"
            Layout.fillWidth: true
            text: dialog.texts.warning || ""
            color: dialog.texts.warningColor || AppTheme.textPrimary
            font: AppTheme.monoSub
            wrapMode: Text.Wrap
        }
        Repeater {
            model: dialog.texts.rows || []
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 12
                Label {
                    Layout.preferredWidth: 84
                    Layout.alignment: Qt.AlignTop
                    text: modelData.label
                    font: AppTheme.monoSub
                    color: AppTheme.secondary
                }
                TextEdit {
                    Layout.fillWidth: true
                    text: modelData.value
                    readOnly: true
                    selectByMouse: true // so the user can copy it
                    wrapMode: TextEdit.WrapAnywhere
                    font: AppTheme.mono
                    color: AppTheme.textPrimary
                    selectionColor: AppTheme.accent
                    selectedTextColor: AppTheme.onAccent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + " : " + modelData.value
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "hostKeyCancel"
                text: dialog.texts.cancel || "Annuler"
                flat: true
                font.family: AppTheme.ui.family
                font.capitalization: Font.MixedCase
                Material.foreground: AppTheme.secondary
                Accessible.name: text
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "hostKeyConfirm"
                text: dialog.texts.confirm || ""
                onClicked: {
                    dialog.confirmed = true
                    dialog.close()
                }
            }
        }
    }
}
