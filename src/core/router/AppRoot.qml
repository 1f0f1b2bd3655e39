import QtQuick
import QtQuick.Controls
import Tessivar.Ui

// The home (lock gate around the shell), the routes pushed over it, and the one place
// transient messages show.
Item {
    id: root
    property alias stack: stack
    property alias snackBar: snack

    function push(component, properties) {
        return stack.push(component, properties || {})
    }
    function pop() {
        if (stack.depth > 1)
            stack.pop()
    }
    function showMessage(text, isError) {
        snack.show(text, isError)
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: LockGate {
            AppShell {
                anchors.fill: parent
            }
        }
    }
    SnackBar {
        id: snack
        // Above the bottom navigation bar when it shows.
        anchors.bottomMargin: !AppTheme.useRail(root.width) && stack.depth === 1 ? 88 : 24
    }
    Component.onCompleted: Router.root = root
    Component.onDestruction: if (Router.root === root) Router.root = null
}
