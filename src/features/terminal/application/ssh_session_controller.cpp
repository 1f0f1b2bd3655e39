/*
 * Runs the one SSH session: connect asks a fresh transport for an authenticated shell, binds its
 * output to a terminal created on first use and publishes connecting, then connected or error. A
 * generation number and a shared alive flag let an attempt overtaken by disconnect or dispose drop
 * its result. watchDone turns the remote end of the current shell into closed. Terminal input is
 * rewritten to carriage returns and written to the shell.
 */
#include "ssh_session_controller.h"

#include "core/async/completion.h"

namespace tessivar::terminal {

using servers::Server;

SshSessionController::SshSessionController(std::shared_ptr<servers::ServerRepository> repository,
                                           SshTransportFactory transportFactory,
                                           std::shared_ptr<KnownHostsStore> knownHosts,
                                           TerminalFactory terminalFactory)
    : m_repository(std::move(repository)), m_transportFactory(std::move(transportFactory)),
      m_knownHosts(std::move(knownHosts)), m_terminalFactory(std::move(terminalFactory)) {}

// dispose guards itself too; the check only skips the call.
SshSessionController::~SshSessionController() {
    if (!m_disposed)
        dispose();
}

// Made once and kept across connections; its handlers capture this, which the controller owns
// through m_terminal.
TerminalIo &SshSessionController::terminal() {
    if (!m_terminal) {
        m_terminal = m_terminalFactory();
        m_terminal->setOutputHandler([this](const QString &text) { onTerminalOutput(text); });
        m_terminal->setResizeHandler(
            [this](int c, int r, int w, int h) { onTerminalResize(c, r, w, h); });
    }
    return *m_terminal;
}

ssh::SshClient *SshSessionController::client() const {
    return m_transport ? m_transport->client() : nullptr;
}

// After dispose, late coroutine results are dropped here instead of reaching listeners.
void SshSessionController::publish(SshSessionState state) {
    if (!m_disposed)
        set(std::move(state));
}

QCoro::Task<void> SshSessionController::connect(Server server, HostKeyVerifier verifyHostKey) {
    // A second call during an attempt leaves server and verifier unchanged.
    if (value().status == SshSessionStatus::connecting)
        co_return;
    if (verifyHostKey)
        m_hostKeyVerifier = std::move(verifyHostKey);
    m_server = server;
    // Example: connect makes the generation 1; a disconnect during the transport's connect makes
    // it 2, so over() turns true and the shell is closed.
    const int attempt = ++m_generation;
    // True once this attempt no longer counts: a disconnect, or the controller's end.
    const std::weak_ptr<bool> alive = m_alive;
    // alive lives in this coroutine's frame, so the reference stays valid; dispose clears the flag
    // it points to.
    auto over = [&alive, this, attempt] {
        const auto token = alive.lock();
        return !token || !*token || attempt != m_generation;
    };
    // Connecting before the old shell ends, so that its end is not taken for this one's.
    publish({SshSessionStatus::connecting, std::nullopt, std::nullopt});
    // Closes the previous shell and disposes the previous transport before a new one is made.
    co_await releaseTransport();
    if (over())
        co_return;

    // Stored at once so that a disconnect or dispose during connect disposes it, which aborts
    // authentication.
    std::shared_ptr<SshTransport> transport = m_transportFactory();
    m_transport = transport;
    TerminalIo &term = terminal();
    std::shared_ptr<SshShellSession> shell;
    std::optional<QString> failure;
    // Each exception becomes a message; a SshConnectException's message is shown as it is.
    try {
        shell = co_await transport->connect(server, m_repository, term.rows(), m_knownHosts,
                                            m_hostKeyVerifier, term.columns());
    } catch (const SshConnectException &e) {
        failure = e.message;
    } catch (const std::exception &e) {
        failure = QStringLiteral("Erreur inattendue : ") + QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Erreur inattendue : erreur inconnue");
    }

    if (over()) {
        // Ended by disconnect (or dispose) meanwhile: whatever came out is dropped.
        if (shell)
            shell->close();
        co_await transport->dispose();
        co_return;
    }
    if (failure) {
        co_await teardownSession();
        co_await transport->dispose();
        // Forgotten only while still the current transport.
        if (m_transport == transport)
            m_transport.reset();
        publish({SshSessionStatus::error, failure, std::nullopt});
        co_return;
    }
    // Bound before connected is published, so listeners reacting to it find the shell wired.
    m_session = std::move(shell);
    bindSession();
    const LocalDateTime now = LocalDateTime::now();
    publish({SshSessionStatus::connected, std::nullopt, now});
    touchLastConnected(server, now); // not awaited
}

QCoro::Task<void> SshSessionController::reconnect() {
    if (!m_server)
        co_return;
    // A copy, since connect assigns m_server.
    const Server server = *m_server;
    co_await connect(server, m_hostKeyVerifier);
}

QCoro::Task<void> SshSessionController::disconnect() {
    ++m_generation; // an attempt under way is over
    co_await releaseTransport();
    // closed keeps the last error message and connection time, even when nothing was connected.
    publish(value().copyWith(SshSessionStatus::closed));
}

void SshSessionController::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    *m_alive = false;
    // A fresh token already false, so a session bound after dispose is never taken for live.
    m_alive = std::make_shared<bool>(false);
    ++m_generation;
    m_stdoutSub.cancel();
    m_stderrSub.cancel();
    if (auto session = std::exchange(m_session, {}))
        session->close();
    if (auto transport = std::exchange(m_transport, {})) {
        // Started, not awaited; the task keeps the transport alive until it is done.
        [](std::shared_ptr<SshTransport> t) -> QCoro::Task<void> {
            co_await t->dispose();
        }(transport);
    }
}

// The shell is closed before its transport is disposed.
QCoro::Task<void> SshSessionController::releaseTransport() {
    co_await teardownSession();
    if (auto transport = std::exchange(m_transport, {}))
        co_await transport->dispose();
}

QCoro::Task<void> SshSessionController::teardownSession() {
    // Cancelled first, so no chunk reaches the terminal after the shell closes.
    m_stdoutSub.cancel();
    m_stderrSub.cancel();
    if (auto session = std::exchange(m_session, {}))
        session->close();
    co_return;
}

void SshSessionController::bindSession() {
    // Raw bytes: the terminal decodes UTF-8 across chunks, so a character split between two
    // chunks arrives whole instead of as replacement characters.
    m_stdoutSub = m_session->onStdout([this](const QByteArray &chunk) { terminal().write(chunk); });
    m_stderrSub = m_session->onStderr([this](const QByteArray &chunk) { terminal().write(chunk); });
    watchDone(m_alive, this, m_session);
}

// Static with a raw self: self is read only after the token shows the controller not disposed.
QCoro::Task<void> SshSessionController::watchDone(std::weak_ptr<bool> alive,
                                                  SshSessionController *self,
                                                  std::shared_ptr<SshShellSession> session) {
    co_await session->done();
    const auto token = alive.lock();
    // Only the end of the current shell counts; an earlier one's may arrive late.
    if (token && *token && self->m_session == session)
        self->handleRemoteClose();
}

void SshSessionController::handleRemoteClose() {
    // An end during connecting or after a disconnect changes nothing.
    if (m_disposed || value().status != SshSessionStatus::connected)
        return;
    releaseTransport(); // not awaited
    publish(value().copyWith(SshSessionStatus::closed));
}

void SshSessionController::onTerminalOutput(const QString &text) {
    if (!m_session)
        return;
    QString converted = text;
    // CRLF first: converting \n alone would turn it into \r\r. Example: "a\r\nb\n" becomes
    // "a\rb\r".
    converted.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    converted.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    m_session->write(converted.toUtf8());
}

// Pixel sizes are ignored; the shell gets only columns and rows.
void SshSessionController::onTerminalResize(int columns, int rows, int, int) {
    if (m_session)
        m_session->resize(columns, rows);
}

void SshSessionController::sendRaw(const QString &text) {
    if (m_session)
        m_session->write(text.toUtf8());
}

void SshSessionController::sendKey(TermKey key) {
    sendRaw(TerminalKeys::sequence(key));
}

void SshSessionController::sendCtrl(const QString &text) {
    // Example: "c" sends U+0003; "1" has no control character and is sent as "1".
    sendRaw(TerminalKeys::ctrl(text).value_or(text));
}

QCoro::Task<void> SshSessionController::touchLastConnected(Server server, LocalDateTime time) {
    auto repository = m_repository;
    // The record as stored now, so that edits saved since connect() are kept and a deleted
    // server is not brought back.
    struct First {
        async::Completion done;
        std::optional<QList<Server>> list;
    };
    // Shared by both callbacks and this coroutine, so whichever outlives the others keeps it.
    auto first = std::make_shared<First>();
    try {
        async::Subscription sub = repository->watchAll(
            [first](const QList<Server> &list) {
                // Only the first list counts; later emissions before the cancel are ignored.
                if (!first->list) {
                    first->list = list;
                    first->done.resolve();
                }
            },
            [first](std::exception_ptr e) { first->done.reject(e); });
        co_await first->done;
        sub.cancel();
        // A server whose id is no longer in the list gets no write.
        for (const Server &current : *first->list) {
            if (current.id != server.id)
                continue;
            co_await repository->upsert(
                current.copyWith({.updatedAt = time, .lastConnectedAt = time}));
            break;
        }
    } catch (...) {
        // Recording the time of the last connection is a courtesy: its failure changes
        // nothing else and is not shown.
    }
}

} // namespace tessivar::terminal
