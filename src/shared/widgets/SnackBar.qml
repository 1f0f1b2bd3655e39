import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// The transient message at the bottom of the window: raised, with a hairline border;
// red text for failures. Announced to assistive technology as an alert.
Rectangle {
    id: bar
    property string text
    property bool isError: false
    function show(message, error) {
        text = message
        isError = error === true
        visible = true
        hideTimer.restart()
    }
    visible: false
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    width: Math.min(parent ? parent.width - 32 : 400, Math.max(320, label.implicitWidth + 40))
    height: label.implicitHeight + 28
    radius: 8
    color: AppTheme.raised
    border.color: AppTheme.hairline
    border.width: 1
    z: 1000
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    Label {
        id: label
        objectName: "snackText"
        anchors.fill: parent
        anchors.margins: 14
        verticalAlignment: Text.AlignVCenter
        text: bar.text
        wrapMode: Text.Wrap
        font: AppTheme.bodyMedium
        color: bar.isError ? AppTheme.error : AppTheme.textPrimary
    }
    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: bar.visible = false
    }
}
