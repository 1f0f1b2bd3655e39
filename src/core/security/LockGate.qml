import QtQuick

// Covers the application while it is locked. No lock yet: it shows its child as it is.
Item {
    id: gate
    default property alias content: holder.data
    Item {
        id: holder
        anchors.fill: parent
    }
}
