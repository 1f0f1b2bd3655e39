import QtQuick
import QtTest
import Tessivar.Ui

TestCase {
    id: tc
    name: "ServerForm"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: rootComponent
        AppRoot {}
    }

    function openForm(serverId) {
        const root = createTemporaryObject(rootComponent, tc.Window.contentItem, { width: tc.width, height: tc.height })
        const screen = findChild(root, "serversScreen")
        if (serverId)
            screen.openEdit(serverId)
        else
            screen.openAdd()
        tryCompare(root.stack, "depth", 2)
        tryCompare(root.stack, "busy", false)
        return { root: root, form: root.stack.currentItem }
    }

    // Scrolls the form so that the item is in the window, as a user would.
    function reveal(form, item) {
        const flick = findChild(form, "formFlick")
        const y = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(y - 40, flick.contentHeight - flick.height))
        wait(0)
        return item
    }
    function tap(form, name) {
        const item = findChild(form, name)
        verify(item, name)
        mouseClick(reveal(form, item))
    }

    function type(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        if (text === "")
            keyClick(Qt.Key_Delete)
        for (const ch of text)
            keySequence(ch)
    }

    function test_newServerWithOnlyNameHostAndUser() {
        backend.reset()
        const app = openForm("")
        compare(findChild(app.form, "fieldPort").text, "22")
        compare(findChild(app.form, "fieldBroadcast").text, "255.255.255.255")
        type(findChild(app.form, "fieldLabel"), " web-01 ")
        type(findChild(app.form, "fieldHost"), "10.0.4.12")
        type(findChild(app.form, "fieldUsername"), "deploy")
        tap(app.form, "saveButton")
        tryCompare(app.root.stack, "depth", 1)

        const stored = backend.storedServers()
        compare(stored.length, 1)
        const s = stored[0]
        verify(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(s.id))
        compare(s.label, "web-01")
        compare(s.host, "10.0.4.12")
        compare(s.username, "deploy")
        compare(s.port, 22)
        compare(s.authType, "password")
        compare(s.group, null)
        compare(s.macAddress, null)
        compare(s.notes, null)
        compare(s.tags.length, 0)
        compare(s.broadcastAddress, "255.255.255.255")
        compare(s.color, 0xFF22E36B)
        compare(s.createdAt, s.updatedAt)
        compare(s.lastConnectedAt, null)
        compare(backend.secretKeys(), [])
    }

    function test_validatorsShowOnSaveAndNothingIsWritten() {
        backend.reset()
        const app = openForm("")
        type(findChild(app.form, "fieldLabel"), "   ")
        type(findChild(app.form, "fieldPort"), "0")
        tap(app.form, "saveButton")
        compare(findChild(app.form, "error_Nom").text, "Requis")
        verify(findChild(app.form, "error_Nom").visible)
        compare(findChild(app.form, "error_Hôte").text, "Requis")
        compare(findChild(app.form, "error_Utilisateur").text, "Requis")
        compare(findChild(app.form, "error_Port").text, "Invalid")
        compare(app.root.stack.depth, 2)
        compare(backend.storedServers().length, 0)

        // Letters never reach the port field.
        type(findChild(app.form, "fieldPort"), "6a5535")
        compare(findChild(app.form, "fieldPort").text, "65535")
    }

    function test_authToggleAndSecretsOfTheChosenMethod() {
        backend.reset()
        const app = openForm("")
        const password = findChild(app.form, "fieldPassword")
        const key = findChild(app.form, "fieldPrivateKey")
        verify(password.visible)
        verify(!key.visible)
        compare(password.echoMode, TextInput.Password)
        tap(app.form, "togglePassword")
        compare(password.echoMode, TextInput.Normal)

        tap(app.form, "segmentPrivateKey")
        verify(!password.visible)
        tryCompare(key, "visible", true)
        verify(findChild(app.form, "fieldPassphrase").visible)
        compare(findChild(app.form, "fieldPassphrase").echoMode, TextInput.Password)

        type(findChild(app.form, "fieldLabel"), "k")
        type(findChild(app.form, "fieldHost"), "h")
        type(findChild(app.form, "fieldUsername"), "u")
        key.forceActiveFocus()
        key.text = "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n"
        type(findChild(app.form, "fieldPassphrase"), "pp")
        tap(app.form, "saveButton")
        tryCompare(app.root.stack, "depth", 1)
        const id = backend.storedServers()[0].id
        compare(backend.storedServers()[0].authType, "privateKey")
        compare(backend.secretKeys().sort(), ["srv_" + id + "_passphrase", "srv_" + id + "_privateKey"])
    }

    function test_editingLoadsSecretsAndKeepsIdentity() {
        backend.reset()
        const id = backend.addServer({ label: "db", group: "prod", lastConnectedDay: 3 })
        backend.setSecret("srv_" + id + "_password", "s3cret")
        const before = backend.storedServers()[0]
        const app = openForm(id)
        compare(findChild(app.form, "formTitle").text, "Modifier le serveur")
        compare(findChild(app.form, "fieldGroup").text, "prod")
        tryCompare(findChild(app.form, "fieldPassword"), "text", "s3cret")
        type(findChild(app.form, "fieldBroadcast"), "")
        tap(app.form, "saveButton")
        tryCompare(app.root.stack, "depth", 1)
        const after = backend.storedServers()[0]
        compare(after.id, id)
        compare(after.createdAt, before.createdAt)
        compare(after.lastConnectedAt, before.lastConnectedAt)
        verify(after.updatedAt !== before.updatedAt)
        compare(after.broadcastAddress, null)
    }

    function test_secretFieldsDoNotExposeTheirContent() {
        backend.reset()
        const id = backend.addServer({ label: "k" })
        backend.setSecret("srv_" + id + "_password", "pw-SECRET")
        backend.setSecret("srv_" + id + "_privateKey", "KEY-SECRET")
        backend.setSecret("srv_" + id + "_passphrase", "pp-SECRET")
        const app = openForm(id)
        tryCompare(findChild(app.form, "fieldPassword"), "text", "pw-SECRET")
        tap(app.form, "togglePassword") // shown on screen, still not read out

        for (const privateKey of [false, true]) {
            app.form.model.privateKeyAuth = privateKey
            wait(0)
            const nodes = backend.accessibleTree(app.form)
            const names = nodes.map(n => n.name)
            for (const n of nodes)
                for (const key of ["name", "value", "text"])
                    verify(!String(n[key] || "").includes("SECRET"),
                           n.name + " exposes its " + key)
            const expected = privateKey ? ["Clé privée (PEM)", "Passphrase (optionnel)"]
                                        : ["Mot de passe"]
            for (const label of expected) {
                verify(nodes.some(n => n.name === label && n.role === Accessible.EditableText),
                       label + " is not exposed as a field")
            }
            // Ordinary fields are read out.
            verify(nodes.some(n => n.name === "Nom" && n.value === "k"))
            verify(names.includes("Enregistrer"))
        }
    }
}
