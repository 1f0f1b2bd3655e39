#pragma once

#include "features/servers/domain/server.h"
#include "features/terminal/application/ssh_session_controller.h"
#include "features/terminal/domain/key_sequences.h"
#include "features/terminal/domain/known_hosts.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace tessivar::terminal {

// One line under the server's name: what the session is doing, in its colour.
struct StatusSubtitle {
    QString text;
    std::uint32_t color;
};
StatusSubtitle statusSubtitle(SshSessionStatus status, const servers::Server &server);

// Which parts of the screen show for a status.
struct TerminalScreenParts {
    bool reconnectButton;
    bool disconnectButton;
    bool keysBar;
    bool connectingCover;
    bool errorView;
};
TerminalScreenParts terminalScreenParts(SshSessionStatus status);

// The error view's message: the controller's, or a generic one.
QString errorViewMessage(const std::optional<QString> &errorMessage);

// Opening rule: a screen for the server the controller already holds (connected or
// connecting) shows that session as it is instead of connecting again.
bool shouldConnectOnOpen(const std::optional<servers::Server> &current, SshSessionStatus status,
                         const servers::Server &server);

// The host-key question, as the dialog shows it.
struct HostKeyDialogTexts {
    QString title;
    std::uint32_t titleColor;
    QString warning;
    std::optional<std::uint32_t> warningColor; // none: the text style's own colour
    QList<std::pair<QString, QString>> rows;
    QString cancel;
    QString confirm;
};
HostKeyDialogTexts hostKeyDialogTexts(const HostKeyPrompt &prompt);

// A chip of the special keys bar.
struct KeyChip {
    QString label;
    TermKey key;
    bool accent;
};
const QList<KeyChip> &specialKeyChips();

struct ChipColors {
    std::uint32_t background;
    std::uint32_t border;
    double borderOpacity;
    std::uint32_t label;
};
ChipColors chipColors(bool accent, bool active);

} // namespace tessivar::terminal
