import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessivar.Ui

// Icon, title, message and an optional action, centred one under the other.
Item {
    id: root
    property string icon
    property bool iconOutlined: true
    property string title
    property string message
    // The action view, when there is one (in this application always a button).
    default property alias action: actionHolder.data

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: root.icon
            outlined: root.iconOutlined
            size: 56
        }
        Label {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            text: root.title
            font: AppTheme.titleMedium
            color: AppTheme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "emptyStateMessage"
            Layout.fillWidth: true
            text: root.message
            font: AppTheme.monoSub
            color: AppTheme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            id: actionHolder
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: children.length > 0
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        }
    }
}
