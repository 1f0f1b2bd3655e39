#pragma once

#include "features/terminal/domain/key_sequences.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tessivar::terminal {

// The Ctrl latch of the special keys bar, owned by the terminal screen: tap Ctrl, type a
// letter, and the shell gets the control character. Off when the screen opens.
class CtrlLatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    // Where latched text goes (the session's sendCtrl) and where the bar's keys go (sendKey).
    using CtrlSink = std::function<void(const QString &text)>;
    using KeySink = std::function<void(TermKey key)>;

    explicit CtrlLatch(QObject *parent = nullptr) : QObject(parent) {}

    void setCtrlSink(CtrlSink sink) { m_ctrlSink = std::move(sink); }
    void setKeySink(KeySink sink) { m_keySink = std::move(sink); }

    bool isActive() const { return m_active; }
    // The bar's onCtrlToggle.
    void setActive(bool active);

    // The bar's onKey: chips send their key and never change the latch.
    Q_INVOKABLE void sendKey(int key);

    // The terminal view's key hook. While latched, a key that types a character goes to
    // sendCtrl and releases the latch (true: handled). Keys that type nothing (arrows,
    // function keys, modifiers alone, Enter or Tab) go their usual way and keep it.
    Q_INVOKABLE bool handleKey(int key, int modifiers, const QString &text);

Q_SIGNALS:
    void activeChanged(bool active);

private:
    bool m_active = false;
    CtrlSink m_ctrlSink;
    KeySink m_keySink;
};

} // namespace tessivar::terminal
