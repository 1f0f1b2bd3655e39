/*
 * Pure mappings from a session status, a server or a host-key prompt to the texts, colours and
 * visibility flags of the terminal screen, plus the fixed chip list of the special keys bar and
 * the chip colours. None of them keep state. The screen state calls them again on each property
 * read, so a new status shows as soon as the view re-reads.
 */
#include "terminal_screen_rules.h"

#include "core/theme/app_palette.h"

namespace tessivar::terminal {

namespace palette = theme::palette;

// Connecting and error show the full connection string, while connected shows only username@host.
// Idle and closed break out of the switch to the disconnected line at the end, as does any value
// the switch does not name.
StatusSubtitle statusSubtitle(SshSessionStatus status, const servers::Server &server) {
    switch (status) {
    case SshSessionStatus::connecting:
        return {QStringLiteral("○ connexion… · ") + server.connectionString(), palette::warning};
    case SshSessionStatus::connected:
        return {QStringLiteral("● connecté · ") + server.username + QLatin1Char('@') + server.host,
                palette::accent};
    case SshSessionStatus::error:
        return {QStringLiteral("● erreur · ") + server.connectionString(), palette::error};
    case SshSessionStatus::idle:
    case SshSessionStatus::closed:
        break;
    }
    return {QStringLiteral("○ déconnecté · ") + server.connectionString(), palette::secondary};
}

// Field order follows TerminalScreenParts. Reconnect shows after the session closed or failed, and
// disconnect while it is live (connected or connecting). The keys bar shows only when connected,
// the cover only while connecting, and the error view only on error. Idle shows none of them.
TerminalScreenParts terminalScreenParts(SshSessionStatus status) {
    const bool live =
        status == SshSessionStatus::connected || status == SshSessionStatus::connecting;
    return {status == SshSessionStatus::closed || status == SshSessionStatus::error, live,
            status == SshSessionStatus::connected, status == SshSessionStatus::connecting,
            status == SshSessionStatus::error};
}

// Only an absent message gets the generic text; a message that is present but empty is kept as it
// is.
QString errorViewMessage(const std::optional<QString> &errorMessage) {
    return errorMessage.value_or(QStringLiteral("Erreur de connexion."));
}

// True unless all three hold: the controller has a server, it has this id (other fields are not
// compared), and its status is live. Example: same id with status error gives true, so the screen
// connects again.
bool shouldConnectOnOpen(const std::optional<servers::Server> &current, SshSessionStatus status,
                         const servers::Server &server) {
    const bool live =
        status == SshSessionStatus::connected || status == SshSessionStatus::connecting;
    return !(current && current->id == server.id && live);
}

// The location reads host:port, so port 22 gives "host:22". A mismatch gets the error-coloured
// title and warning and the stronger confirm label. Any other status gets the neutral title and
// leaves warningColor empty.
HostKeyDialogTexts hostKeyDialogTexts(const HostKeyPrompt &prompt) {
    const QString where = prompt.host + QLatin1Char(':') + QString::number(prompt.port);
    HostKeyDialogTexts texts;
    texts.rows = {{QStringLiteral("Type"), prompt.keyType},
                  {QStringLiteral("Empreinte"), prompt.fingerprint}};
    texts.cancel = QStringLiteral("Annuler");
    if (prompt.status == HostKeyStatus::mismatch) {
        texts.title = QStringLiteral("⚠ Clé d'hôte modifiée");
        texts.titleColor = palette::error;
        texts.warning = QStringLiteral("La clé de ") + where +
                        QStringLiteral(" a changé depuis la dernière connexion. Cela peut indiquer "
                                       "une attaque (interception) — ou une réinstallation "
                                       "légitime du serveur. N'acceptez que si vous savez "
                                       "pourquoi elle a changé.");
        texts.warningColor = palette::error;
        texts.confirm = QStringLiteral("Approuver quand même");
    } else {
        texts.title = QStringLiteral("Nouvelle clé d'hôte");
        texts.titleColor = palette::textPrimary;
        texts.warning = QStringLiteral("Premier contact avec ") + where +
                        QStringLiteral(". Vérifiez l'empreinte avant de faire confiance.");
        texts.confirm = QStringLiteral("Faire confiance");
    }
    // The stored fingerprint, when the prompt carries one, becomes a third row after Type and
    // Empreinte.
    if (prompt.knownFingerprint)
        texts.rows.append({QStringLiteral("Connue"), *prompt.knownFingerprint});
    return texts;
}

// Built once on the first call and returned by reference. keyChips hands them on in this order,
// and only Esc is an accent chip.
const QList<KeyChip> &specialKeyChips() {
    static const QList<KeyChip> chips = {
        {QStringLiteral("Esc"), TermKey::escape, true},
        {QStringLiteral("Tab"), TermKey::tab, false},
        {QStringLiteral("Ctrl"), TermKey::ctrl, false},
        {QStringLiteral("/"), TermKey::slash, false},
        {QStringLiteral("|"), TermKey::pipe, false},
        {QStringLiteral("~"), TermKey::tilde, false},
        {QStringLiteral("↑"), TermKey::arrowUp, false},
        {QStringLiteral("↓"), TermKey::arrowDown, false},
        {QStringLiteral("←"), TermKey::arrowLeft, false},
        {QStringLiteral("→"), TermKey::arrowRight, false},
        {QStringLiteral("Home"), TermKey::home, false},
        {QStringLiteral("End"), TermKey::end, false},
    };
    return chips;
}

// Active wins over accent, so an armed chip is filled with the accent colour whatever its flag. An
// idle accent chip keeps the raised background with an accent border at half opacity. The others
// get the hairline border at full opacity.
ChipColors chipColors(bool accent, bool active) {
    if (active)
        return {palette::accent, palette::accent, 1.0, palette::onAccent};
    if (accent)
        return {palette::raised, palette::accent, 0.5, palette::accent};
    return {palette::raised, palette::hairline, 1.0, palette::textPrimary};
}

} // namespace tessivar::terminal
