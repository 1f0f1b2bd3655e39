import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// A control under its label (upper-cased, mono label style), 12 below the pair; the
// field's error message shows under the control.
ColumnLayout {
    id: field
    property string label
    property string errorText
    // For a secret: assistive technology sees this pair as one named field without its
    // content (the control inside is hidden from it, as it would read the secret out).
    property bool secret: false
    default property alias control: holder.data
    spacing: 6
    Layout.fillWidth: true
    Layout.bottomMargin: 12
    Label {
        text: AppTheme.upper(field.label)
        font: AppTheme.monoLabel
        color: AppTheme.secondary
        lineHeight: AppTheme.monoLabelLineHeight
        Accessible.ignored: true
    }
    FocusScope {
        id: holder
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
        Accessible.ignored: !field.secret
        Accessible.role: Accessible.EditableText
        Accessible.name: field.label
        Accessible.focusable: true
        Accessible.focused: activeFocus
    }
    Label {
        objectName: "error_" + field.label
        visible: field.errorText !== ""
        text: field.errorText
        font.family: AppTheme.ui.family
        font.pixelSize: 12
        color: AppTheme.error
    }
}
