/*
 * Backs the terminal screen of one server over a shared SSH session controller. Property reads
 * recompute the header texts and visible parts from the controller's current status through the
 * rules functions. One listener on the controller turns each of its states into stateChanged. The
 * Ctrl latch forwards keys to the controller, and preferences are cached from a notifier. Host-key
 * checks go out as hostKeyQuestion and wait on a pending answer until answerHostKey, close or a
 * newer question resolves it.
 */
#include "terminal_screen_state.h"

#include "core/async/completion.h"
#include "features/terminal/emulator/terminal_model.h"
#include "terminal_screen_rules.h"

namespace tessivar::terminal {

// A waiting host-key question: ask() awaits done and returns trusted, which stays false unless
// answerHostKey sets it before resolving. It is shared so the coroutine keeps it after m_pending
// lets go.
struct TerminalScreenState::PendingAnswer {
    async::Completion done;
    bool trusted = false;
};

TerminalScreenState::TerminalScreenState(std::shared_ptr<SshSessionController> controller,
                                         servers::Server server, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_server(std::move(server)),
      m_lastStatus(m_controller->value().status) {
    // The sinks capture this, but the latch is a member and dies with this object, so it cannot
    // call them afterwards.
    m_latch.setCtrlSink([this](const QString &text) { m_controller->sendCtrl(text); });
    m_latch.setKeySink([this](TermKey key) { m_controller->sendKey(key); });
    QObject::connect(&m_latch, &CtrlLatch::activeChanged, this,
                     &TerminalScreenState::ctrlArmedChanged);
    // Focus is requested only on the edge into connected, for example connecting to connected.
    // Further states while connected do not request it, and neither does anything after close().
    m_stateSub = m_controller->listen([this](const SshSessionState &state) {
        const bool becameConnected = state.status == SshSessionStatus::connected &&
                                     m_lastStatus != SshSessionStatus::connected;
        m_lastStatus = state.status;
        Q_EMIT stateChanged();
        if (becameConnected && !m_closed)
            Q_EMIT focusRequested();
    });
}

TerminalScreenState::~TerminalScreenState() {
    close();
}

// Sets m_closed so later questions return false at once, then resolves any waiting one with
// trusted false. The exchange empties m_pending first, so a late answerHostKey finds nothing and a
// second close does nothing.
void TerminalScreenState::close() {
    m_closed = true;
    if (auto pending = std::exchange(m_pending, nullptr)) {
        pending->trusted = false;
        pending->done.resolve();
    }
}

// Replacing the source first drops every connection from the old notifier to this object. A null
// source keeps the last cached prefs and emits nothing. Otherwise the state is read at once and
// prefsChanged is emitted, so bindings refresh without waiting for the notifier.
void TerminalScreenState::setPrefsSource(std::shared_ptr<settings::TerminalPrefsNotifier> prefs) {
    if (m_prefsSource)
        QObject::disconnect(m_prefsSource.get(), nullptr, this, nullptr);
    m_prefsSource = std::move(prefs);
    if (!m_prefsSource)
        return;
    m_prefs = m_prefsSource->state();
    QObject::connect(m_prefsSource.get(), &settings::TerminalPrefsNotifier::stateChanged, this,
                     [this] {
                         m_prefs = m_prefsSource->state();
                         Q_EMIT prefsChanged();
                     });
    Q_EMIT prefsChanged();
}

// Each getter recomputes from the controller's current value instead of caching, so all of them
// agree after the single stateChanged that notifies them.
QString TerminalScreenState::subtitle() const {
    return statusSubtitle(m_controller->value().status, m_server).text;
}
QColor TerminalScreenState::subtitleColor() const {
    return QColor::fromRgba(statusSubtitle(m_controller->value().status, m_server).color);
}
bool TerminalScreenState::showReconnect() const {
    return terminalScreenParts(m_controller->value().status).reconnectButton;
}
bool TerminalScreenState::showDisconnect() const {
    return terminalScreenParts(m_controller->value().status).disconnectButton;
}
bool TerminalScreenState::showKeysBar() const {
    return terminalScreenParts(m_controller->value().status).keysBar;
}
bool TerminalScreenState::showConnectingCover() const {
    return terminalScreenParts(m_controller->value().status).connectingCover;
}
bool TerminalScreenState::showErrorView() const {
    return terminalScreenParts(m_controller->value().status).errorView;
}
bool TerminalScreenState::connected() const {
    return m_controller->value().status == SshSessionStatus::connected;
}
QString TerminalScreenState::errorMessage() const {
    return errorViewMessage(m_controller->value().errorMessage);
}

void TerminalScreenState::setCtrlArmed(bool armed) {
    m_latch.setActive(armed);
}

// Exposed to QML as a plain QObject. The dynamic cast gives null when the controller's terminal is
// not a TerminalModel.
QObject *TerminalScreenState::terminalModel() const {
    return dynamic_cast<TerminalModel *>(&m_controller->terminal());
}

// Each chip becomes a map holding its label, its key as an int, whether it is the Ctrl chip, and
// both colour sets, so QML can switch between idle and active alone. The border's alpha is scaled
// by borderOpacity: an opaque accent border at 0.5 ends with alpha 0.5.
QVariantList TerminalScreenState::keyChips() const {
    QVariantList chips;
    auto colours = [](const ChipColors &c) {
        QColor border = QColor::fromRgba(c.border);
        border.setAlphaF(border.alphaF() * c.borderOpacity);
        return QVariantMap{{QStringLiteral("background"), QColor::fromRgba(c.background)},
                           {QStringLiteral("border"), border},
                           {QStringLiteral("label"), QColor::fromRgba(c.label)}};
    };
    for (const KeyChip &chip : specialKeyChips()) {
        chips.append(
            QVariantMap{{QStringLiteral("label"), chip.label},
                        {QStringLiteral("key"), int(chip.key)},
                        {QStringLiteral("isCtrl"), chip.key == TermKey::ctrl},
                        {QStringLiteral("idle"), colours(chipColors(chip.accent, false))},
                        {QStringLiteral("active"), colours(chipColors(chip.accent, true))}});
    }
    return chips;
}

// Takes the shared controller's current server and status, so reopening the screen on a live
// session of the same server shows it instead of reconnecting.
void TerminalScreenState::open() {
    if (shouldConnectOnOpen(m_controller->server(), m_controller->value().status, m_server))
        m_controller->connect(m_server, verifier());
}

// Falls back to this screen's server when the controller holds none. A fresh verifier sends its
// questions to this screen.
void TerminalScreenState::retry() {
    m_controller->connect(m_controller->server().value_or(m_server), verifier());
}

void TerminalScreenState::disconnectAndLeave() {
    m_controller->disconnect(); // not awaited: the screen goes at once
    leave();
}

void TerminalScreenState::leave() {
    Q_EMIT leaveRequested();
}

// The Ctrl chip toggles the latch here. Every other chip goes through the latch's sendKey, which
// drops values outside the TermKey range.
void TerminalScreenState::sendSpecialKey(int key) {
    if (static_cast<TermKey>(key) == TermKey::ctrl)
        m_latch.setActive(!m_latch.isActive());
    else
        m_latch.sendKey(key); // chips leave the latch as it is
}

bool TerminalScreenState::onTerminalKey(int key, int modifiers, const QString &text) {
    return m_latch.handleKey(key, modifiers, text);
}

// Captures a QPointer instead of this, so a prompt that comes after the screen is deleted is
// refused in ask().
HostKeyVerifier TerminalScreenState::verifier() {
    QPointer<TerminalScreenState> self(this);
    return [self](HostKeyPrompt prompt) { return ask(self, std::move(prompt)); };
}

// Static coroutine working through self, since the object can be deleted while it waits. A
// question still pending is resolved with trusted still false, so it is refused before the new one
// replaces it. The dialog texts are flattened into QVariant maps, and an absent warning colour
// becomes an invalid QVariant.
QCoro::Task<bool> TerminalScreenState::ask(QPointer<TerminalScreenState> self,
                                           HostKeyPrompt prompt) {
    if (!self || self->m_closed)
        co_return false;
    if (self->m_pending) { // one question at a time; an older one is refused
        self->m_pending->done.resolve();
    }
    auto pending = std::make_shared<PendingAnswer>();
    self->m_pending = pending;
    const HostKeyDialogTexts texts = hostKeyDialogTexts(prompt);
    QVariantList rows;
    for (const auto &[label, value] : texts.rows)
        rows.append(
            QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    Q_EMIT self->hostKeyQuestion(QVariantMap{
        {QStringLiteral("title"), texts.title},
        {QStringLiteral("titleColor"), QColor::fromRgba(texts.titleColor)},
        {QStringLiteral("warning"), texts.warning},
        {QStringLiteral("warningColor"),
         texts.warningColor ? QVariant(QColor::fromRgba(*texts.warningColor)) : QVariant()},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("cancel"), texts.cancel},
        {QStringLiteral("confirm"), texts.confirm},
    });
    // Resumes on answerHostKey, close, or a newer question; the local pending keeps the answer
    // alive after m_pending has moved on.
    co_await pending->done;
    co_return pending->trusted;
}

// Answers only the current question. With none pending, a late or repeated answer is ignored.
void TerminalScreenState::answerHostKey(bool trusted) {
    if (auto pending = std::exchange(m_pending, nullptr)) {
        pending->trusted = trusted;
        pending->done.resolve();
    }
}

} // namespace tessivar::terminal
