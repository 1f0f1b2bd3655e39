pragma Singleton
import QtQuick

// Where screens push routes and show transient messages; set by AppRoot.
QtObject {
    property Item root: null
    function push(component, properties) {
        return root ? root.push(component, properties) : null
    }
    function pop() {
        if (root)
            root.pop()
    }
    function showMessage(text, isError) {
        if (root)
            root.showMessage(text, isError)
    }
}
