#include "terminal_screen_rules.h"

namespace tessivar::terminal {

namespace {
constexpr std::uint32_t kAmber = 0xFFF5A623;
constexpr std::uint32_t kGreen = 0xFF22E36B;
constexpr std::uint32_t kRed = 0xFFFF5555;
constexpr std::uint32_t kSecondary = 0xFF8A8A8A;
constexpr std::uint32_t kPrimaryText = 0xFFE5E5E5;
constexpr std::uint32_t kRaised = 0xFF1D1D1D;
constexpr std::uint32_t kHairline = 0xFF262626;
constexpr std::uint32_t kOnAccent = 0xFF03150B;
} // namespace

StatusSubtitle statusSubtitle(SshSessionStatus status, const servers::Server &server) {
    switch (status) {
    case SshSessionStatus::connecting:
        return {QStringLiteral("○ connexion… · ") + server.connectionString(), kAmber};
    case SshSessionStatus::connected:
        return {QStringLiteral("● connecté · ") + server.username + QLatin1Char('@') + server.host,
                kGreen};
    case SshSessionStatus::error:
        return {QStringLiteral("● erreur · ") + server.connectionString(), kRed};
    case SshSessionStatus::idle:
    case SshSessionStatus::closed:
        break;
    }
    return {QStringLiteral("○ déconnecté · ") + server.connectionString(), kSecondary};
}

TerminalScreenParts terminalScreenParts(SshSessionStatus status) {
    const bool live =
        status == SshSessionStatus::connected || status == SshSessionStatus::connecting;
    return {status == SshSessionStatus::closed || status == SshSessionStatus::error, live,
            status == SshSessionStatus::connected, status == SshSessionStatus::connecting,
            status == SshSessionStatus::error};
}

QString errorViewMessage(const std::optional<QString> &errorMessage) {
    return errorMessage.value_or(QStringLiteral("Erreur de connexion."));
}

bool shouldConnectOnOpen(const std::optional<servers::Server> &current, SshSessionStatus status,
                         const servers::Server &server) {
    const bool live =
        status == SshSessionStatus::connected || status == SshSessionStatus::connecting;
    return !(current && current->id == server.id && live);
}

HostKeyDialogTexts hostKeyDialogTexts(const HostKeyPrompt &prompt) {
    const QString where = prompt.host + QLatin1Char(':') + QString::number(prompt.port);
    HostKeyDialogTexts texts;
    texts.rows = {{QStringLiteral("Type"), prompt.keyType},
                  {QStringLiteral("Empreinte"), prompt.fingerprint}};
    texts.cancel = QStringLiteral("Annuler");
    if (prompt.status == HostKeyStatus::mismatch) {
        texts.title = QStringLiteral("⚠ Clé d'hôte modifiée");
        texts.titleColor = kRed;
        texts.warning = QStringLiteral("La clé de ") + where +
                        QStringLiteral(" a changé depuis la dernière connexion. Cela peut indiquer "
                                       "une attaque (interception) — ou une réinstallation "
                                       "légitime du serveur. N'acceptez que si vous savez "
                                       "pourquoi elle a changé.");
        texts.warningColor = kRed;
        texts.confirm = QStringLiteral("Approuver quand même");
    } else {
        texts.title = QStringLiteral("Nouvelle clé d'hôte");
        texts.titleColor = kPrimaryText;
        texts.warning = QStringLiteral("Premier contact avec ") + where +
                        QStringLiteral(". Vérifiez l'empreinte avant de faire confiance.");
        texts.confirm = QStringLiteral("Faire confiance");
    }
    if (prompt.knownFingerprint)
        texts.rows.append({QStringLiteral("Connue"), *prompt.knownFingerprint});
    return texts;
}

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

ChipColors chipColors(bool accent, bool active) {
    if (active)
        return {kGreen, kGreen, 1.0, kOnAccent};
    if (accent)
        return {kRaised, kGreen, 0.5, kGreen};
    return {kRaised, kHairline, 1.0, kPrimaryText};
}

} // namespace tessivar::terminal
