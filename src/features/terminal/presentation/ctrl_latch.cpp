#include "ctrl_latch.h"

namespace tessivar::terminal {

void CtrlLatch::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged(m_active);
}

void CtrlLatch::sendKey(int key) {
    if (key < static_cast<int>(TermKey::escape) || key > static_cast<int>(TermKey::end))
        return;
    const auto termKey = static_cast<TermKey>(key);
    // The Ctrl chip toggles through setActive; as a key it sends nothing.
    if (termKey == TermKey::ctrl)
        return;
    if (m_keySink)
        m_keySink(termKey);
}

bool CtrlLatch::handleKey(int, int, const QString &text) {
    if (!m_active)
        return false;
    // Only printable text counts as a typed character.
    const bool typesCharacter =
        !text.isEmpty() && text.at(0) >= QChar(0x20) && text.at(0) != QChar(0x7F);
    if (!typesCharacter)
        return false;
    setActive(false);
    if (m_ctrlSink)
        m_ctrlSink(text);
    return true;
}

} // namespace tessivar::terminal
