import QtQuick
import QtTest
import Tessivar.Ui

TestCase {
    id: tc
    name: "AppShell"
    when: windowShown
    width: 1000
    height: 600

    Component {
        id: shellComponent
        AppShell {}
    }
    Component {
        id: sectionLabel
        SectionLabel {}
    }
    Component {
        id: emptyState
        EmptyState {}
    }

    function shellOfWidth(w) {
        backend.reset()
        return createTemporaryObject(shellComponent, tc.Window.contentItem, { width: w, height: 600 })
    }

    function test_railFrom720AndBarBelow_data() {
        return [
            { tag: "720", width: 720, rail: true },
            { tag: "719", width: 719, rail: false },
            { tag: "1000", width: 1000, rail: true },
            { tag: "360", width: 360, rail: false },
        ]
    }
    function test_railFrom720AndBarBelow(data) {
        const shell = shellOfWidth(data.width)
        const rail = findChild(shell, "navigationRail")
        const bar = findChild(shell, "navigationBar")
        compare(rail !== null, data.rail)
        compare(bar !== null, !data.rail)
    }

    function test_destinationsSwitchAndResizeKeepsTheSelection() {
        const shell = shellOfWidth(800)
        verify(findChild(shell, "serversScreen").visible)
        const rail = findChild(shell, "navigationRail")
        mouseClick(rail, rail.width / 2, 16 + 8 + 64 + 32) // "Fichiers"
        compare(shell.selectedIndex, 1)
        verify(findChild(shell, "filesScreen").visible)
        verify(!findChild(shell, "serversScreen").visible)

        shell.width = 600
        shell.height = 500
        verify(findChild(shell, "navigationBar") !== null)
        compare(shell.selectedIndex, 1)
        verify(findChild(shell, "filesScreen").visible)
        const bar = findChild(shell, "navigationBar")
        waitForRendering(shell)
        mouseClick(bar, bar.width * 5 / 6, bar.height / 2) // "Réglages"
        compare(shell.selectedIndex, 2)
        verify(findChild(shell, "settingsScreen").visible)
    }

    function test_sectionLabelUpperCasesFully() {
        const l = createTemporaryObject(sectionLabel, tc.Window.contentItem, { sourceText: "// sécurité straße" })
        compare(l.text, "// SÉCURITÉ STRASSE")
    }

    Component {
        id: emptyWithAction
        EmptyState {
            title: "T"
            message: "m"
            Item {
                objectName: "theAction"
                implicitWidth: 40
                implicitHeight: 20
            }
        }
    }

    function test_emptyStateEndsWithItsMessageOrAction() {
        const plain = createTemporaryObject(emptyState, tc.Window.contentItem,
                                            { title: "T", message: "a\nb", width: 400, height: 400 })
        const message = findChild(plain, "emptyStateMessage")
        compare(message.text, "a\nb")
        compare(message.lineCount, 2)
        const column = message.parent
        for (let i = 0; i < column.children.length; ++i) {
            const c = column.children[i]
            verify(!(c.visible && c.y > message.y), "nothing shows under the message")
        }

        const withAction = createTemporaryObject(emptyWithAction, tc.Window.contentItem,
                                                 { width: 400, height: 400 })
        const action = findChild(withAction, "theAction")
        const msg = findChild(withAction, "emptyStateMessage")
        verify(action.visible)
        const below = action.mapToItem(withAction, 0, 0).y
        verify(below >= msg.mapToItem(withAction, 0, 0).y + msg.height, "the action follows the message")
    }
}
