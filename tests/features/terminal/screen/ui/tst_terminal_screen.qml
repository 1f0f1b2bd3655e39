import QtQuick
import QtTest
import Tessivar.Ui
import Tessivar.Terminal

Item {
    id: root
    width: 900
    height: 600

    Component {
        id: screenComponent
        TerminalScreen {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "TerminalScreen"
        when: windowShown

        function init() {
            if (!sshAvailable)
                skip(sshWhy)
        }

        function child(item, name) {
            var found = findChild(item, name)
            verify(found !== null, name)
            return found
        }

        function test_connectTrustAndWork() {
            var screen = createTemporaryObject(screenComponent, root, { serverId: "srv" })
            verify(screen.st !== null)
            var where = "tessivar-test@127.0.0.1:" + sshPort

            // The attempt waits on the host-key question, under the connecting cover.
            var title = child(screen, "hostKeyTitle")
            tryCompare(title, "text", "Nouvelle clé d'hôte", 10000)
            verify(child(screen, "connectingCover").visible)
            compare(child(screen, "statusSubtitle").text, "○ connexion… · " + where)
            verify(child(screen, "disconnectButton").visible)
            verify(!child(screen, "reconnectButton").visible)
            verify(!child(screen, "specialKeysBar").visible)
            compare(child(screen, "hostKeyWarning").text,
                    "Premier contact avec 127.0.0.1:" + sshPort
                    + ". Vérifiez l'empreinte avant de faire confiance.")
            compare(child(screen, "hostKeyConfirm").text, "Faire confiance")

            // "Annuler": the error view with the transport's sentence.
            mouseClick(child(screen, "hostKeyCancel"))
            tryVerify(function() { return child(screen, "errorView").visible }, 10000)
            compare(child(screen, "errorMessage").text,
                    "Clé d'hôte non approuvée : connexion refusée.")
            compare(child(screen, "statusSubtitle").text, "● erreur · " + where)
            verify(child(screen, "reconnectButton").visible)
            verify(!child(screen, "disconnectButton").visible)

            // "Réessayer" asks again; trusted, the shell comes up with the keys bar.
            mouseClick(child(screen, "retryButton"))
            tryCompare(child(screen, "hostKeyConfirm"), "visible", true, 10000)
            mouseClick(child(screen, "hostKeyConfirm"))
            tryVerify(function() { return child(screen, "specialKeysBar").visible }, 20000)
            compare(child(screen, "statusSubtitle").text, "● connecté · tessivar-test@127.0.0.1")
            verify(!child(screen, "errorView").visible)
            verify(!child(screen, "connectingCover").visible)
            tryVerify(function() { return child(screen, "terminalView").activeFocus }, 5000)

            // Too narrow for its chips, the bar scrolls sideways under a plain mouse wheel,
            // and no further than its last chip. (It is laid out once shown: wait for that.)
            root.width = 420
            var bar = child(screen, "specialKeysBar")
            var strip = child(screen, "specialKeysStrip")
            tryVerify(function() { return bar.width === 420 && strip.contentWidth > strip.width })
            compare(strip.contentX, 0)
            mouseWheel(bar, bar.width / 2, bar.height / 2, 0, -120)
            verify(strip.contentX > 0)
            for (var i = 0; i < 20; ++i)
                mouseWheel(bar, bar.width / 2, bar.height / 2, 0, -120)
            compare(strip.contentX, strip.contentWidth - strip.width)
            mouseWheel(bar, bar.width / 2, bar.height / 2, 0, 120)
            verify(strip.contentX < strip.contentWidth - strip.width)
            root.width = 900

            // The Ctrl chip latches; a second tap releases it.
            verify(!screen.st.ctrlArmed)
            screen.st.sendSpecialKey(2)
            verify(screen.st.ctrlArmed)
            screen.st.sendSpecialKey(2)
            verify(!screen.st.ctrlArmed)
        }
    }
}
