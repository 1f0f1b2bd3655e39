import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// A server's card. Swiped right it edits; swiped left it wakes (with a MAC address) or
// deletes; either way it slides back. Tapped, it connects.
SwipeDelegate {
    id: card
    property string serverId
    property string label
    property string connectionString
    property color dotColor
    property bool hasMac: false
    property bool connected: false
    property string pillText
    signal connectRequested()
    signal editRequested()
    signal wakeRequested()
    signal deleteRequested()

    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    topInset: 0
    bottomInset: 0
    implicitHeight: 68
    Accessible.role: Accessible.ListItem
    Accessible.name: label + ", " + connectionString + ", " + pillText
    Accessible.onPressAction: connectRequested()
    onClicked: connectRequested()

    readonly property color leadColor: AppTheme.accent
    readonly property color trailColor: hasMac ? AppTheme.warning : AppTheme.error

    swipe.left: SwipeBackground {
        objectName: "editBackground"
        anchors.fill: parent
        tint: card.leadColor
        iconName: "edit"
        text: "Éditer"
        leading: true
    }
    swipe.right: SwipeBackground {
        objectName: card.hasMac ? "wakeBackground" : "deleteBackground"
        anchors.fill: parent
        tint: card.trailColor
        iconName: card.hasMac ? "power_settings_new" : "delete"
        text: card.hasMac ? "WoL" : "Supprimer"
        leading: false
    }
    swipe.onCompleted: {
        const toRight = swipe.position > 0
        swipe.close()
        if (toRight)
            card.editRequested()
        else if (card.hasMac)
            card.wakeRequested()
        else
            card.deleteRequested()
    }

    background: Item {}
    contentItem: Rectangle {
        color: AppTheme.surface
        radius: 12
        border.width: 1
        border.color: card.connected
                      ? Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.45)
                      : AppTheme.hairline
        Behavior on border.color { ColorAnimation { duration: 200 } }
        // The connected glow.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            z: -1
            radius: 15
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.12)
            opacity: card.connected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            Rectangle {
                implicitWidth: 10
                implicitHeight: 10
                radius: 5
                color: card.dotColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "cardLabel"
                    Layout.fillWidth: true
                    text: card.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: AppTheme.ui.family
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "cardConnection"
                    Layout.fillWidth: true
                    text: card.connectionString
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: AppTheme.mono.family
                    font.pixelSize: 12
                    color: AppTheme.secondary
                }
            }
            StatusPill {
                text: card.pillText
                connected: card.connected
            }
        }
    }

    component SwipeBackground: Rectangle {
        id: bg
        property color tint
        property string iconName
        property string text
        property bool leading
        radius: 12
        color: Qt.rgba(bg.tint.r, bg.tint.g, bg.tint.b, 0.15)
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: bg.leading ? parent.left : undefined
            anchors.right: bg.leading ? undefined : parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: bg.iconName
                color: bg.tint
                size: 20
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: bg.text
                font: AppTheme.monoLabel
                color: bg.tint
            }
        }
    }
}
