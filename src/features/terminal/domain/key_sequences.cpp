/*
 * Maps special-key-bar keys to the text sent to the shell, and typed text to its control character
 * when Ctrl is latched.
 */
#include "key_sequences.h"

namespace tessivar::terminal {

QString TerminalKeys::sequence(TermKey key) {
    switch (key) {
    case TermKey::escape:
        return QStringLiteral("\x1b");
    case TermKey::tab:
        return QStringLiteral("\t");
    case TermKey::ctrl:
        // Ctrl sends nothing itself.
        return {};
    case TermKey::arrowUp:
        return QStringLiteral("\x1b[A");
    case TermKey::arrowDown:
        return QStringLiteral("\x1b[B");
    case TermKey::arrowLeft:
        return QStringLiteral("\x1b[D");
    case TermKey::arrowRight:
        return QStringLiteral("\x1b[C");
    case TermKey::slash:
        return QStringLiteral("/");
    case TermKey::pipe:
        return QStringLiteral("|");
    case TermKey::tilde:
        return QStringLiteral("~");
    case TermKey::home:
        return QStringLiteral("\x1b[H");
    case TermKey::end:
        return QStringLiteral("\x1b[F");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<QString> TerminalKeys::ctrl(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    // Letters and @ are judged by the first character alone after upper-casing; space and
    // punctuation must be the whole text.
    const QChar first = text.at(0).toUpper();
    if (first == QLatin1Char('@') || text == QLatin1String(" "))
        return QString(QChar(0));
    if (first >= QLatin1Char('A') && first <= QLatin1Char('Z'))
        return QString(QChar(first.unicode() - 0x40));
    static const struct {
        const char *text;
        char16_t code;
    } punctuation[] = {{"[", 0x1b}, {"\\", 0x1c}, {"]", 0x1d},
                       {"^", 0x1e}, {"_", 0x1f},  {"?", 0x7f}};
    for (const auto &p : punctuation)
        if (text == QLatin1String(p.text))
            return QString(QChar(p.code));
    // Digits and other text have no control character.
    return std::nullopt;
}

} // namespace tessivar::terminal
