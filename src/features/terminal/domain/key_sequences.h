#pragma once

#include <QString>

#include <optional>

namespace tessivar::terminal {

// Keys of the special keys bar, in the bar's order.
enum class TermKey {
    escape,
    tab,
    ctrl,
    arrowUp,
    arrowDown,
    arrowLeft,
    arrowRight,
    slash,
    pipe,
    tilde,
    home,
    end,
};

struct TerminalKeys {
    // What the key sends: always these forms, whatever cursor-key mode the remote program
    // chose; ctrl sends nothing (the screen latches it).
    static QString sequence(TermKey key);
    // The control character for a key typed while Ctrl is latched, or nothing.
    static std::optional<QString> ctrl(const QString &text);
};

} // namespace tessivar::terminal
