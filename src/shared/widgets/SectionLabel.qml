import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// A section header: its text in upper case, in the mono label style.
Label {
    property string sourceText
    text: AppTheme.upper(sourceText)
    font: AppTheme.monoLabel
    color: AppTheme.secondary
    lineHeight: AppTheme.monoLabelLineHeight
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
