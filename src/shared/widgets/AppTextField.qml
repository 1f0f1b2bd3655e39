import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessivar.Ui

// A filled text field: surface colour, 1-pixel rounded border in the hairline colour,
// accent green while focused, error red while it has an error.
TextField {
    id: field
    property string errorText
    property string accessibleLabel
    // A secret's field is hidden from assistive technology, which would read it out; its
    // container stands for it.
    property bool secret: false
    Accessible.ignored: secret
    // Shown while the field is empty, in the mono style (the typed text is in Inter).
    property string hint
    readonly property bool inError: errorText !== ""
    placeholderTextColor: AppTheme.secondary
    color: AppTheme.textPrimary
    font: AppTheme.bodyMedium
    selectionColor: AppTheme.accent
    selectedTextColor: AppTheme.onAccent
    leftPadding: 12
    rightPadding: 12
    topPadding: 12
    bottomPadding: 12
    Material.accent: AppTheme.accent
    background: Rectangle {
        implicitHeight: 44
        radius: 8
        color: AppTheme.surface
        border.width: 1
        border.color: field.inError ? AppTheme.error
                                    : field.activeFocus ? AppTheme.accent : AppTheme.hairline
    }
    // The action key moves on to the next field.
    Keys.onReturnPressed: moveOn()
    Keys.onEnterPressed: moveOn()
    function moveOn() {
        const next = nextItemInFocusChain(true)
        if (next && next !== field)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    Accessible.name: accessibleLabel
    Accessible.description: errorText !== "" ? errorText : hint

    Label {
        x: field.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: field.width - field.leftPadding - field.rightPadding
        visible: field.length === 0 && field.preeditText === ""
        text: field.hint
        elide: Text.ElideRight
        font.family: AppTheme.mono.family
        font.pixelSize: 14
        color: AppTheme.secondary
        Accessible.ignored: true
    }
}
