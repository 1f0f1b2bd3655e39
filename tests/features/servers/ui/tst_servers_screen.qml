import QtQuick
import QtTest
import Tessivar.Ui

TestCase {
    id: tc
    name: "ServersScreen"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: rootComponent
        AppRoot {}
    }

    function start(servers) {
        backend.reset()
        const ids = {}
        for (const s of (servers || []))
            ids[s.label] = backend.addServer(s)
        const root = createTemporaryObject(rootComponent, tc.Window.contentItem, { width: tc.width, height: tc.height })
        verify(root)
        const screen = findChild(root, "serversScreen")
        verify(screen)
        return { root: root, screen: screen, ids: ids }
    }

    function list(app) { return findChild(app.screen, "serversList") }

    // The texts of the rows as shown: headers by their text, cards by their label.
    function rowTexts(app) {
        const view = list(app)
        const out = []
        for (let i = 0; i < view.count; ++i) {
            view.positionViewAtIndex(i, ListView.Contain)
            tryVerify(() => view.itemAtIndex(i) && view.itemAtIndex(i).item, 2000, "row " + i)
            const row = view.itemAtIndex(i)
            out.push(row.kind === "header" ? row.item.text : row.item.label)
        }
        return out
    }

    function card(app, label) {
        const view = list(app)
        for (let i = 0; i < view.count; ++i) {
            view.positionViewAtIndex(i, ListView.Contain)
            tryVerify(() => view.itemAtIndex(i) && view.itemAtIndex(i).item, 2000, "row " + i)
            const row = view.itemAtIndex(i)
            if (row && row.kind === "card" && row.item.label === label)
                return row.item
        }
        fail("no card " + label)
    }

    function swipe(item, dx) {
        tryCompare(item.swipe, "position", 0)
        const y = item.height / 2
        const x0 = dx > 0 ? 10 : item.width - 10
        mousePress(item, x0, y)
        for (let i = 1; i <= 10; ++i)
            mouseMove(item, x0 + dx * i / 10, y)
        mouseRelease(item, x0 + dx, y)
    }

    function test_emptyStateAndItsButton() {
        const app = start([])
        const empty = findChild(app.screen, "serversEmpty")
        tryCompare(empty, "visible", true)
        compare(findChild(empty, "emptyStateTitle").text, "Aucun serveur")
        compare(findChild(empty, "emptyStateMessage").text,
                "// appuyez sur + pour ajouter votre premier serveur")
        const button = findChild(empty, "emptyAddButton")
        compare(button.text, "Ajouter un serveur")
        mouseClick(button)
        tryCompare(app.root.stack, "depth", 2)
        compare(app.root.stack.currentItem.objectName, "serverForm")
        compare(findChild(app.root.stack.currentItem, "formTitle").text, "Nouveau serveur")
    }

    function test_searchTypingAndClearing() {
        const app = start([{ label: "web-01", group: "prod" }, { label: "db", group: "stage" }])
        const field = findChild(app.screen, "searchField")
        const clear = findChild(app.screen, "clearSearch")
        tryCompare(list(app), "count", 4)
        verify(!clear.visible)

        field.forceActiveFocus()
        keyClick(Qt.Key_W)
        verify(clear.visible)
        keyClick(Qt.Key_E)
        keyClick(Qt.Key_B)
        compare(rowTexts(app), ["// PROD", "web-01"])

        keyClick(Qt.Key_Z)
        const empty = findChild(app.screen, "serversEmpty")
        tryCompare(empty, "visible", true)
        compare(findChild(empty, "emptyStateTitle").text, "Aucun serveur")
        verify(findChild(empty, "emptyAddButton").visible)

        mouseClick(clear)
        compare(field.text, "")
        verify(!clear.visible)
        verify(!empty.visible)
        compare(rowTexts(app), ["// PROD", "web-01", "// STAGE", "db"])
    }

    function test_sectionsOrderedWithNoGroupLast() {
        const app = start([{ label: "n1" }, { label: "b1", group: "beta" },
                           { label: "a1", group: "Alpha" }, { label: "g1", group: "gamma" },
                           { label: "été", group: "sécurité" }])
        tryCompare(list(app), "count", 10)
        compare(rowTexts(app), ["// ALPHA", "a1", "// BETA", "b1", "// GAMMA", "g1",
                                "// SÉCURITÉ", "été", "// NON GROUPÉ", "n1"])
    }

    function test_pillTexts() {
        const app = start([{ label: "wol", macAddress: "AA:BB:CC:DD:EE:FF" }, { label: "ssh" }])
        tryCompare(list(app), "count", 3)
        compare(findChild(card(app, "wol"), "pillText").text, "WoL")
        compare(findChild(card(app, "ssh"), "pillText").text, "SSH")
        backend.setConnected(app.ids["ssh"])
        tryCompare(findChild(card(app, "ssh"), "pillText"), "text", "Connecté")
        compare(findChild(card(app, "wol"), "pillText").text, "WoL")
        backend.setConnected("")
        tryCompare(findChild(card(app, "ssh"), "pillText"), "text", "SSH")
    }

    function test_tapOpensTheTerminalScreen() {
        // A loopback port where nothing listens: the attempt fails at once, on this machine.
        const app = start([{ label: "web-01", host: "127.0.0.1", port: 1, username: "deploy" }])
        tryCompare(list(app), "count", 2)
        mouseClick(card(app, "web-01"))
        tryCompare(app.root.stack, "depth", 2)
        const page = app.root.stack.currentItem
        compare(page.serverId, app.ids["web-01"])
        compare(findChild(page, "pageTitle").text, "web-01")
        tryCompare(findChild(page, "statusSubtitle"), "text", "● erreur · deploy@127.0.0.1:1", 10000)
    }

    function test_swipeRightOpensTheFormWithTheServer() {
        const app = start([{ label: "web-01", host: "10.0.4.12", macAddress: "aa-bb-cc-dd-ee-ff" }])
        tryCompare(list(app), "count", 2)
        const c = card(app, "web-01")
        swipe(c, c.width * 0.8)
        tryCompare(app.root.stack, "depth", 2)
        tryCompare(app.root.stack, "busy", false)
        const form = app.root.stack.currentItem
        compare(findChild(form, "formTitle").text, "Modifier le serveur")
        compare(findChild(form, "fieldLabel").text, "web-01")
        compare(findChild(form, "fieldHost").text, "10.0.4.12")
        tryCompare(c.swipe, "position", 0)
        compare(backend.wakeCalls().length, 0)
    }

    function test_swipeLeftWakesAServerWithAMac() {
        const app = start([{ label: "nas", macAddress: "aa-bb-cc-dd-ee-ff" }])
        tryCompare(list(app), "count", 2)
        const c = card(app, "nas")
        swipe(c, -c.width * 0.8)
        tryCompare(app.root.snackBar, "visible", true)
        compare(backend.wakeCalls(), ["255.255.255.255|AA:BB:CC:DD:EE:FF"])
        compare(findChild(app.root.snackBar, "snackText").text,
                "Paquet WoL envoyé — la machine devrait démarrer dans quelques secondes.")
        // The card stays; nothing is asked and nothing deleted.
        tryCompare(c.swipe, "position", 0)
        verify(!findChild(app.screen, "deleteDialog").opened)
        compare(backend.storedServers().length, 1)
        compare(app.root.stack.depth, 1)
    }

    function test_swipeLeftWithoutMacAsksThenDeletes() {
        const app = start([{ label: "web « 1 »" }, { label: "db" }])
        tryCompare(list(app), "count", 3)
        const dialog = findChild(app.screen, "deleteDialog")

        swipe(card(app, "web « 1 »"), -card(app, "web « 1 »").width * 0.8)
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Supprimer le serveur ?")
        compare(findChild(dialog.contentItem.parent, "deleteBody").text,
                "La configuration de « web « 1 » » sera définitivement supprimée.")
        compare(findChild(dialog.footer, "deleteCancel").text, "Annuler")
        compare(findChild(dialog.footer, "deleteConfirm").text, "Supprimer")

        // Tapping outside counts as no.
        mouseClick(app.root, 5, 5)
        tryCompare(dialog, "visible", false)
        compare(backend.storedServers().length, 2)
        verify(!app.root.snackBar.visible)

        swipe(card(app, "web « 1 »"), -card(app, "web « 1 »").width * 0.8)
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog.footer, "deleteCancel"))
        tryCompare(dialog, "visible", false)
        compare(backend.storedServers().length, 2)

        swipe(card(app, "web « 1 »"), -card(app, "web « 1 »").width * 0.8)
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog.footer, "deleteConfirm"))
        tryCompare(app.root.snackBar, "visible", true)
        compare(findChild(app.root.snackBar, "snackText").text, "« web « 1 » » supprimé")
        compare(backend.storedServers().map(s => s.label), ["db"])
        tryCompare(list(app), "count", 2)
        compare(rowTexts(app), ["// NON GROUPÉ", "db"])
    }

    function test_assistiveTechnologyReadsRowsButtonsDialogAndMessages() {
        const app = start([{ label: "web-01", host: "10.0.4.12", group: "prod" }])
        tryCompare(list(app), "count", 2)
        card(app, "web-01")
        let nodes = backend.accessibleTree(app.root)
        const has = (role, name) => nodes.some(n => n.role === role && n.name === name)
        verify(has(Accessible.ListItem, "web-01, deploy@10.0.4.12:22, SSH"), "card row")
        verify(nodes.some(n => n.name === "// PROD"), "section header")
        verify(has(Accessible.Button, "Ajouter un serveur"), "add button")
        verify(has(Accessible.EditableText, "Rechercher un serveur"), "search field")
        verify(has(Accessible.Button, "Serveurs") && has(Accessible.Button, "Réglages"), "navigation")
        // Icons are not read out by their ligature names.
        verify(!nodes.some(n => n.name === "dns" || n.name === "add" || n.name === "search"))

        app.screen.askDelete(app.ids["web-01"])
        tryCompare(findChild(app.screen, "deleteDialog"), "opened", true)
        nodes = backend.accessibleTree(app.root)
        verify(nodes.some(n => n.name === "La configuration de « web-01 » sera définitivement supprimée."),
               "dialog body")
        findChild(app.screen, "deleteDialog").close()

        app.root.showMessage("« web-01 » supprimé", false)
        nodes = backend.accessibleTree(app.root)
        verify(has(Accessible.AlertMessage, "« web-01 » supprimé"), "transient message")
    }
}
